// Directory listing, existence test and delete on the host file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/harness.h"

namespace fs = std::filesystem;

namespace {

// Relative names land in the directory that harness_fresh_dir has just made current, so a test
// calls that first. The two bytes are arbitrary content, as these tests look at names and file
// types.
void touch(const std::string& path) { harness_write_file(path.c_str(), {1, 2}); }

// Everything dos_find_first/next yield for pattern.
std::vector<std::string> listing(const std::string& pattern) {
    // No search handle passes between the calls, so the position is kept behind dos_find_first and
    // dos_find_next. Nothing else may start a search while this loop runs.
    std::vector<std::string> names;
    char name[32];
    for (int found = dos_find_first(pattern.c_str(), name, sizeof name); found;
         found = dos_find_next(name, sizeof name)) {
        names.push_back(name);
    }
    return names;
}

// The names of entries in dir as the directory itself orders them, kept when
// keep says so.
std::vector<std::string> directory_order(const std::string& dir, const std::vector<std::string>& keep) {
    // The host returns entries in an unspecified order, so an expected list can't be written down
    // or sorted. Walking the unchanged directory again gives the order to compare with.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        for (const auto& k : keep) {
            // Names are compared in their exact host spelling, so keep must hold them as created,
            // before any upper-casing.
            if (k == name) names.push_back(name);
        }
    }
    return names;
}

std::string cwd_pattern() {
    char dir[4096];
    // ASSERT_EQ won't compile in a function that returns a value, hence EXPECT_EQ here.
    EXPECT_EQ(dos_current_dir(dir, sizeof dir), 1);
    return std::string(dir) + "/*.DAT";
}

}  // namespace

TEST(DosCurrentDir, GivesTheAbsoluteWorkingDirectory) {
    std::string dir = harness_fresh_dir();
    char buffer[4096];
    ASSERT_EQ(dos_current_dir(buffer, sizeof buffer), 1);
    // The directory from the harness may be reached through a symbolic link, so its canonical form
    // is compared.
    EXPECT_EQ(fs::path(buffer), fs::canonical(dir));

    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(dos_current_dir(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/");

    // Two bytes hold "/" and its terminator, so the call would succeed in the root. Going back to
    // the longer path first is what makes the buffer too small.
    char tiny[2];
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(dos_current_dir(tiny, sizeof tiny), 0);
}

TEST(DosFind, EmptyDirectoryListsNothing) {
    harness_fresh_dir();
    // A file that the pattern rejects shows that the empty result comes from matching and not from
    // a bare directory.
    touch("NOTES.TXT");
    EXPECT_TRUE(listing(cwd_pattern()).empty());
    char name[32];
    EXPECT_EQ(dos_find_next(name, sizeof name), 0);
}

TEST(DosFind, NineFilesInDirectoryOrder) {
    harness_fresh_dir();
    std::vector<std::string> names = {"A.DAT", "ZZ.DAT", "B1.DAT", "12345678.DAT", "MID.DAT",
                                      "Q.DAT", "X9Y.DAT", "LIB.DAT", "0.DAT"};
    for (const auto& n : names) touch(n);
    std::vector<std::string> found = listing(cwd_pattern());
    // The fixed count keeps the next comparison from passing on two lists that are short by the
    // same names.
    EXPECT_EQ(found.size(), 9u);
    EXPECT_EQ(found, directory_order(".", names));
}

TEST(DosFind, OnlyOpenableRegularLibraryFiles) {
    harness_fresh_dir();
    ASSERT_EQ(mkdir("real", 0755), 0);
    // The link target sits one level down, so the search of the current directory meets it just
    // through LINK.DAT.
    touch("real/TARGET.DAT");
    struct entry {
        const char* name;
        char kind;   // f file, d directory, l link to real/TARGET.DAT, n dangling link, k link to a directory
        // In the table, listed names have one to eight letters or digits before a .DAT in either
        // case. NINECHARS has nine and fails, as do names with a hyphen, underscore or space.
        bool listed;
    };
    // Names differing only in case are all listed, in upper case as typed.
    const entry table[] = {
        {"GOOD.DAT", 'f', true},      {"12345678.DAT", 'f', true},  {"LINK.DAT", 'l', true},
        {".HIDDEN.DAT", 'f', false},  {".DAT", 'f', false},         {"DIR.DAT", 'd', false},
        {"OTHER.TXT", 'f', false},    {"lower.dat", 'f', true},     {"Mixed.DAT", 'f', true},
        {"UPPER.dat", 'f', true},     {"good.dat", 'f', true},      {"NINECHARS.DAT", 'f', false},
        {"ninechars.dat", 'f', false}, {"A-B.DAT", 'f', false},     {"A_B.DAT", 'f', false},
        {"A B.DAT", 'f', false},      {"AB.DATX", 'f', false},      {"AB.DA", 'f', false},
        {"AB", 'f', false},           {"DANGLE.DAT", 'n', false},   {"TODIR.DAT", 'k', false},
        {"sub.dat", 'd', false},
    };
    std::vector<std::string> expected_names;
    for (const auto& e : table) {
        switch (e.kind) {
            case 'f': touch(e.name); break;
            case 'd': ASSERT_EQ(mkdir(e.name, 0755), 0); break;
            case 'l': ASSERT_EQ(symlink("real/TARGET.DAT", e.name), 0); break;
            case 'n': ASSERT_EQ(symlink("real/MISSING.DAT", e.name), 0); break;
            case 'k': ASSERT_EQ(symlink("real", e.name), 0); break;
        }
        if (e.listed) expected_names.push_back(e.name);
    }
    // The order is taken before upper-casing because lower.dat would no longer match its entry as
    // LOWER.DAT. GOOD.DAT and good.dat both end up as GOOD.DAT, so that name is expected twice,
    // which needs a case-sensitive host file system.
    std::vector<std::string> expected = directory_order(".", expected_names);
    for (std::string& name : expected) {
        // Passing a negative char to toupper is undefined, hence the cast through unsigned char.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(listing(cwd_pattern()), expected);
}

TEST(DosRealName, FindsTheEntryWhateverItsCase) {
    harness_fresh_dir();
    struct row {
        std::vector<std::string> files;   // a name ending in '/' is a directory
        const char* asked;
        const char* found;                // nullptr: none, path unchanged
    };
    const row table[] = {
        {{"ABC.DAT"}, "ABC.DAT", "ABC.DAT"},
        {{"abc.dat"}, "ABC.DAT", "abc.dat"},
        {{"Abc.Dat", "abc.dat", "ABC.DAT"}, "ABC.DAT", "ABC.DAT"},   // the exact name first
        {{"abc.dat/", "aBC.dat"}, "ABC.DAT", "aBC.dat"},              // then an ordinary file
        {{"abc.dat/"}, "ABC.DAT", "abc.dat"},                         // then any entry
        {{"abd.dat"}, "ABC.DAT", nullptr},
        {{}, "ABC.DAT", nullptr},
    };
    for (const auto& r : table) {
        SCOPED_TRACE(r.asked);
        // A new directory for each row keeps the files of one row from answering the next.
        std::string dir = harness_fresh_dir();
        for (const std::string& f : r.files) {
            if (f.back() == '/') ASSERT_EQ(mkdir(f.c_str(), 0755), 0);
            else touch(f);
        }
        // Each name is asked for bare and with an absolute path, since the directory part must
        // come back untouched.
        for (const std::string& prefix : {std::string(), dir + "/"}) {
            std::string path = prefix + r.asked;
            // dos_real_name rewrites the path in place, so it gets a writable copy. A found name
            // differs from the asked one just in case, so the length stays the same.
            std::vector<char> buffer(path.begin(), path.end());
            buffer.push_back('\0');
            EXPECT_EQ(dos_real_name(buffer.data()), r.found != nullptr ? 1 : 0);
            EXPECT_EQ(std::string(buffer.data()), prefix + (r.found != nullptr ? r.found : r.asked));
        }
    }
}

TEST(DosFind, SearchesTheDirectoryOfThePattern) {
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(mkdir("sub", 0755), 0);
    touch("sub/INNER.DAT");
    touch("OUTER.DAT");
    // The result carries no directory part, and OUTER.DAT would show up if the current directory
    // were searched instead.
    EXPECT_EQ(listing(dir + "/sub/*.DAT"), std::vector<std::string>{"INNER.DAT"});
    EXPECT_EQ(listing("sub/*.DAT"), std::vector<std::string>{"INNER.DAT"});
    EXPECT_TRUE(listing(dir + "/missing/*.DAT").empty());
}

TEST(DosFind, RestartingASearchStartsFromTheTop) {
    harness_fresh_dir();
    touch("ONE.DAT");
    touch("TWO.DAT");
    char name[32];
    ASSERT_EQ(dos_find_first(cwd_pattern().c_str(), name, sizeof name), 1);
    std::string first = name;
    // The first search is dropped with one of two entries still unread. Carrying on from there
    // would return the other name.
    ASSERT_EQ(dos_find_first(cwd_pattern().c_str(), name, sizeof name), 1);
    EXPECT_EQ(first, name);
    EXPECT_EQ(listing(cwd_pattern()).size(), 2u);
}

TEST(DosFileExists, OnlyRegularVisibleFiles) {
    harness_fresh_dir();
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir(".hid", 0755), 0);
    touch("A.DAT");
    touch(".B.DAT");
    touch("sub/C.DAT");
    touch(".hid/D.DAT");
    ASSERT_EQ(symlink("A.DAT", "LINK.DAT"), 0);
    ASSERT_EQ(symlink("NONE.DAT", "DANGLE.DAT"), 0);
    ASSERT_EQ(symlink("sub", "TODIR.DAT"), 0);
    struct row {
        const char* path;
        int expected;
    };
    // A leading dot hides a file when it is in the last component: .hid/D.DAT exists, while
    // sub/.B.DAT does not, nor was it created. Links are judged by their target, so LINK.DAT
    // counts and TODIR.DAT does not.
    const row table[] = {
        {"A.DAT", 1},      {"./A.DAT", 1},     {"sub/C.DAT", 1},    {".hid/D.DAT", 1},
        {"LINK.DAT", 1},   {"MISSING.DAT", 0}, {".B.DAT", 0},       {"sub/.B.DAT", 0},
        {"sub", 0},        {"sub/", 0},        {"DANGLE.DAT", 0},   {"TODIR.DAT", 0},
        {"", 0},           {"A.DAT/x", 0},
    };
    for (const auto& r : table) EXPECT_EQ(dos_file_exists(r.path), r.expected) << r.path;
    std::string absolute = fs::current_path().string() + "/A.DAT";
    EXPECT_EQ(dos_file_exists(absolute.c_str()), 1);
}

TEST(DosDeleteFile, RemovesAnExistingFileOnly) {
    harness_fresh_dir();
    touch("GONE.DAT");
    EXPECT_EQ(dos_delete_file("GONE.DAT"), 1);
    EXPECT_FALSE(fs::exists("GONE.DAT"));
    EXPECT_EQ(dos_delete_file("GONE.DAT"), 0);
    ASSERT_EQ(mkdir("DIR.BAK", 0755), 0);
    // The directory is empty, so a plain remove() would succeed on it. The call has to tell a
    // directory from a file.
    EXPECT_EQ(dos_delete_file("DIR.BAK"), 0);
    EXPECT_TRUE(fs::is_directory("DIR.BAK"));
}
