// The start-up dialogue: banner, listing, the file name rule, graphics
// start-up and the loop over libraries.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/tree_commands.h"
#include "files/names.h"
#include "state/state.h"
#include "app/file_commands.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/graphics.h"
#include "platform/lib_file.h"
#include "files/reader.h"
#include "platform/test_backend.h"
#include "support/harness.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

void touch(const char* name) {
    harness_write_file(name, {0x78, 0x00});
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// File name rule

TEST(FileNameRule, NamesAndPathsInTheListedDirectory) {
    struct Case { const char* typed; int valid; const char* name; } cases[] = {
        {"abc", 1, "ABC.DAT"},
        {"abc.txt", 1, "ABC.DAT"},
        {"abc.", 1, "ABC.DAT"},
        {"AbC9", 1, "ABC9.DAT"},
        {"abcdefghijk", 1, "ABCDEFGH.DAT"},
        {"abcdefgh-x", 1, "ABCDEFGH.DAT"},
        {"abcdefgh.x.y", 1, "ABCDEFGH.DAT"},
        {"12345678", 1, "12345678.DAT"},
        {"a.b-c", 1, "A.DAT"},
        {"", 0, nullptr},
        {".dat", 0, nullptr},
        {"a-b", 0, nullptr},
        {"a_b", 0, nullptr},
        {"a b", 0, nullptr},
        {" abc", 0, nullptr},
        {"abcdefg-", 0, nullptr},
        {"ab\x84", 0, nullptr},
        // A control character is refused wherever it stands.
        {"abc.\t", 0, nullptr},
        {"abcdefgh\x01", 0, nullptr},
        {"abc.dat\x1b", 0, nullptr},
        {"abc\x7f", 0, nullptr},
    };
    const std::string dir = harness_fresh_dir();
    list_library_files();
    ASSERT_EQ(std::string(dir_pattern), dir + "/*.DAT");
    for (const Case& c : cases) {
        char name[NAME_SIZE];
        char dat[NAME_SIZE] = "untouched";
        char bak[NAME_SIZE] = "untouched";
        std::snprintf(name, sizeof name, "%s", c.typed);
        ASSERT_EQ(make_file_names(name, dat, bak), c.valid) << '"' << c.typed << '"';
        if (!c.valid) continue;
        std::string bak_name(c.name);
        bak_name.replace(bak_name.size() - 3, 3, "BAK");
        EXPECT_STREQ(name, c.name) << c.typed;
        EXPECT_EQ(std::string(dat), dir + "/" + c.name) << c.typed;
        EXPECT_EQ(std::string(bak), dir + "/" + bak_name) << c.typed;
    }
}

TEST(FileNameRule, DotInADirectoryNameIsLeftAlone) {
    const std::string dir = harness_fresh_dir();
    fs::create_directory("OLD.LIB");
    fs::current_path("OLD.LIB");
    list_library_files();
    char name[NAME_SIZE] = "abc";
    char dat[NAME_SIZE];
    char bak[NAME_SIZE];
    ASSERT_EQ(make_file_names(name, dat, bak), 1);
    EXPECT_EQ(std::string(dat), dir + "/OLD.LIB/ABC.DAT");
    EXPECT_EQ(std::string(bak), dir + "/OLD.LIB/ABC.BAK");
}

TEST(FileNameRule, RootDirectory) {
    harness_fresh_dir();
    fs::current_path("/");
    list_library_files();
    EXPECT_STREQ(dir_pattern, "/*.DAT");
    char name[NAME_SIZE] = "abc";
    char dat[NAME_SIZE];
    char bak[NAME_SIZE];
    ASSERT_EQ(make_file_names(name, dat, bak), 1);
    EXPECT_STREQ(dat, "/ABC.DAT");
    EXPECT_STREQ(bak, "/ABC.BAK");
}

// A directory too deep for the 100-character paths must not yield a cut path
// that names some other file: the library goes to the current directory.
TEST(FileNameRule, DeepDirectoryStillNamesTheCurrentDirectory) {
    harness_fresh_dir();
    const std::string deep = std::string(40, 'D') + "/" + std::string(40, 'E') + "/" + std::string(40, 'F');
    fs::create_directories(deep);
    fs::current_path(deep);
    ASSERT_GT(fs::current_path().string().size(), 100u);
    EXPECT_EQ(harness_program("deep\n", "{CTRL-Q}"), 0);
    EXPECT_TRUE(fs::is_regular_file("DEEP.DAT"));
    char name[NAME_SIZE] = "abcdefgh";
    char dat[NAME_SIZE];
    char bak[NAME_SIZE];
    ASSERT_EQ(make_file_names(name, dat, bak), 1);
    EXPECT_TRUE(fs::equivalent(fs::path(dat).parent_path(), fs::current_path()));
    EXPECT_EQ(fs::path(dat).filename(), "ABCDEFGH.DAT");
    EXPECT_EQ(fs::path(bak).filename(), "ABCDEFGH.BAK");
}

// ---------------------------------------------------------------------------
// Banner and listing

TEST(Banner, FrameAndDescriptionLine) {
    harness_fresh_dir();
    show_banner();
    const std::string rule(65, '-');
    const std::string head = rule + "\nWelcome to TOVREK\n";
    const std::string out = test_console_output();
    ASSERT_EQ(out.size(), head.size() + 36 + 1 + rule.size() + 2);
    EXPECT_EQ(out.substr(0, head.size()), head);
    const std::string line = out.substr(head.size(), 36);
    for (char c : line) EXPECT_TRUE(c >= 32 && c < 127) << static_cast<int>(c);
    EXPECT_NE(line.find(' '), std::string::npos);
    EXPECT_EQ(out.substr(head.size() + 36), "\n" + rule + "\n\n");
}

TEST(Listing, NoLibraryFiles) {
    const std::string dir = harness_fresh_dir();
    touch("NOTES.TXT");
    list_library_files();
    EXPECT_EQ(test_console_output(), "Directory listing of " + dir + "/*.DAT\n\n\n");
}

TEST(Listing, NineFilesTakeTwoLinesAndOthersAreLeftOut) {
    const std::string dir = harness_fresh_dir();
    const char* libraries[] = {"A", "B2", "C33", "D444", "E5555", "F66666", "G777777", "H8888888", "I"};
    for (const char* lib : libraries) touch((std::string(lib) + ".DAT").c_str());
    touch(".HIDDEN.DAT");
    touch("OTHER.BAK");
    touch("TOOLONGNAME.DAT");
    fs::create_directory("SUB.DAT");

    list_library_files();
    std::vector<std::string> lines = split_lines(test_console_output());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Directory listing of " + dir + "/*.DAT");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].size(), 8u * 9u);
    EXPECT_EQ(lines[3].size(), 9u);
    EXPECT_EQ(lines[4], "");

    std::set<std::string> listed;
    for (int row = 2; row <= 3; row++) {
        for (std::size_t at = 0; at < lines[row].size(); at += 9) {
            std::string cell = lines[row].substr(at, 9);
            std::string name = cell.substr(0, cell.find(' '));
            EXPECT_EQ(cell, name + std::string(9 - name.size(), ' '));
            listed.insert(name);
        }
    }
    EXPECT_EQ(listed, std::set<std::string>(std::begin(libraries), std::end(libraries)));
}

// ---------------------------------------------------------------------------
// The whole program

TEST(Program, NewNameCreatesTheLibraryAtOnce) {
    harness_fresh_dir();
    EXPECT_EQ(harness_program("abc\n", ""), -1);   // stops waiting for a command key
    EXPECT_EQ(harness_read_file("ABC.DAT"), (std::vector<std::uint8_t>{0x78, 0x00}));
    EXPECT_EQ(test_row_text(18, 50), "New file");
    EXPECT_EQ(test_row_text(3, 50), "QZ-TOVREK 1997-02-23");
    EXPECT_EQ(test_row_text(5, 50), "File : ABC.DAT");
    EXPECT_EQ(move_count, 1);
    EXPECT_EQ(the_index, 1);
    EXPECT_NE(test_console_output().find("Enter file name: "), std::string::npos);
}

// The save's error stays on rows 18 and 19 when the new library's file
// could not be made; nothing is made anywhere else.
TEST(Program, NewFileOnlyWhenTheFileWasWritten) {
    struct case_row {
        const char* name;
        std::function<void()> set_up;
        const char* reason;
    };
    const std::vector<case_row> cases = {
        {"ABC.DAT is a directory", [] { fs::create_directory("ABC.DAT"); }, "open failed: Is a directory"},
        {"ABC.DAT is a FIFO", [] { ASSERT_EQ(mkfifo("ABC.DAT", 0644), 0); }, "not an ordinary file"},
        {"ABC.DAT links to nothing", [] {
             fs::create_directory("real");
             fs::create_symlink("real/ABC.DAT", "ABC.DAT");
         }, "dangling symbolic link"},
        {"the directory was deleted", [] {
             fs::create_directory("gone");
             fs::current_path("gone");
             fs::remove("../gone");
         }, "No such file or directory"},
    };
    for (const case_row& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = harness_fresh_dir();
        c.set_up();
        const std::set<std::string> before = names_in(dir);
        EXPECT_EQ(harness_program("abc\n", ""), -1);
        EXPECT_EQ(test_row_text(18, 50), "ERROR: Failed to open file");
        EXPECT_EQ(test_row_text(19, 50), c.reason);
        EXPECT_EQ(names_in(dir), before);
        if (fs::exists(dir + "/real")) {
            EXPECT_TRUE(fs::is_empty(dir + "/real"));
        }
        EXPECT_EQ(modified, 1);
    }
}

TEST(Program, NewFileInADirectoryTheUserMayNotWriteShowsTheError) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    const std::string dir = harness_fresh_dir();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);   // root's: others may only look
    std::string rows = run_unprivileged([] {
        harness_program("abc\n", "");
        return test_row_text(18, 50) + "|" + test_row_text(19, 50);
    });
    EXPECT_EQ(rows, "ERROR: Failed to open file|open failed: Permission denied");
    EXPECT_TRUE(fs::is_empty(dir));
}

// A typed name finds its file whatever the case of the file's name, and the
// save writes that file (and deletes that backup): no second file of the name
// is ever made, and the other files are left alone.
TEST(Program, NamesFindTheirFilesWhateverTheCase) {
    using bytes = std::vector<std::uint8_t>;
    const bytes two_moves = {0x78, 0x00, 0x79, 0x40};
    const bytes root_only = {0x78, 0x00};
    const bytes directory = {};   // marks a directory of the name
    struct entry {
        std::string name;
        bytes contents;
    };
    struct case_row {
        const char* name;
        std::vector<entry> files;
        const char* typed;
        const char* library;   // the file the library is read from and saved to
        const char* row18;
        std::vector<std::string> after;   // every name in the directory afterwards
    };
    const std::vector<case_row> cases = {
        {"lower case", {{"abc.dat", two_moves}}, "abc", "abc.dat", "Saved 2 moves", {"abc.dat"}},
        {"mixed case typed and stored", {{"aBc.DaT", two_moves}}, "AbC", "aBc.DaT", "Saved 2 moves", {"aBc.DaT"}},
        {"the exact name first", {{"abc.dat", root_only}, {"ABC.DAT", two_moves}}, "abc", "ABC.DAT",
         "Saved 2 moves", {"abc.dat", "ABC.DAT"}},
        {"its backup in lower case goes", {{"abc.dat", two_moves}, {"abc.bak", root_only}}, "abc", "abc.dat",
         "Saved 2 moves", {"abc.dat"}},
        {"a directory of the name", {{"abc.dat", directory}}, "abc", nullptr, "ERROR: Failed to open file",
         {"abc.dat"}},
    };
    for (const case_row& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = harness_fresh_dir();
        for (const entry& f : c.files) {
            if (f.contents.empty()) fs::create_directory(f.name);
            else harness_write_file(f.name.c_str(), f.contents);
        }
        EXPECT_EQ(harness_program(std::string(c.typed) + "\n", "{CTRL-S}"), -1);
        EXPECT_EQ(test_row_text(17, 50), "ABC.DAT");
        EXPECT_EQ(test_row_text(18, 50), c.row18);
        for (const entry& f : c.files) {
            bool is_library = c.library != nullptr && f.name == c.library;
            if (!f.contents.empty() && fs::exists(f.name)) {
                EXPECT_EQ(harness_read_file(f.name.c_str()), is_library ? two_moves : f.contents) << f.name;
            }
        }
        EXPECT_EQ(names_in(dir), std::set<std::string>(c.after.begin(), c.after.end()));
    }
}

// A NUL would end the name early: "abc\0x" must not open ABC.DAT.
TEST(Program, NameWithANulIsInvalid) {
    const std::string dir = harness_fresh_dir();
    EXPECT_EQ(harness_program(std::string("abc\0x\nabc\0\nok\n", 14), "{CTRL-Q}"), 0);
    EXPECT_EQ(count_of(test_console_output(), "*** Invalid file name, try again\n"), 2u);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"OK.DAT"});
}

TEST(Program, ExistingLibraryIsLoadedNotRecreated) {
    harness_fresh_dir();
    // root 120 with one reply 121: the loop opens at the end of the forced line
    const std::vector<std::uint8_t> two_moves = {0x78, 0x00, 0x79, 0x40};
    harness_write_file("ABC.DAT", two_moves);
    EXPECT_EQ(harness_program("abc\n", ""), -1);
    EXPECT_NE(test_row_text(18, 50), "New file");
    EXPECT_EQ(harness_read_file("ABC.DAT"), two_moves);
    EXPECT_EQ(move_count, 2);
}

TEST(Program, InvalidNameAsksAgainWithoutAnotherListing) {
    harness_fresh_dir();
    EXPECT_EQ(harness_program("a-b\n\nabc\n", "{CTRL-Q}"), 0);
    const std::string out = test_console_output();
    EXPECT_NE(out.find("Enter file name: *** Invalid file name, try again\n"
                       "Enter file name: *** Invalid file name, try again\n"
                       "Enter file name: "),
              std::string::npos);
    EXPECT_EQ(count_of(out, "Directory listing of "), 1u);
    EXPECT_TRUE(fs::is_regular_file("ABC.DAT"));
}

// The prompt's line is ended, so the shell's prompt does not follow on it;
// also after an invalid name and after a library was left.
TEST(Program, EndOfInputAtThePromptEndsCleanly) {
    struct Case { const char* input; const char* keys; const char* ending; } cases[] = {
        {"", "", "\n\nEnter file name: \n"},
        {"a-b\n", "", "try again\nEnter file name: \n"},
        {"abc\n", "{CTRL-R}", "\n\nEnter file name: \n"},
    };
    for (const auto& c : cases) {
        harness_fresh_dir();
        EXPECT_EQ(harness_program(c.input, c.keys), 0) << c.input;
        const std::string out = test_console_output();
        const std::string ending = c.ending;
        ASSERT_GE(out.size(), ending.size()) << c.input;
        EXPECT_EQ(out.substr(out.size() - ending.size()), ending) << c.input;
    }
    harness_fresh_dir();
    EXPECT_EQ(harness_program("", ""), 0);
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST(Program, GraphicsFailureHaltsBeforeAnyFile) {
    harness_fresh_dir();
    test_fail_video("no display");
    EXPECT_EQ(harness_program("abc\n", ""), 1);
    const std::string out = test_console_output();
    EXPECT_NE(out.find("Graphics error:\nno display\n"), std::string::npos);
    // The halt line ends, so the shell's prompt starts on a line of its own.
    const std::string halt = "Press any key to halt:\n";
    ASSERT_GE(out.size(), halt.size());
    EXPECT_EQ(out.substr(out.size() - halt.size()), halt);
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST(Program, LeavingALibraryClearsTheGraphicsScreen) {
    harness_fresh_dir();
    EXPECT_EQ(harness_program("abc\n", "{CTRL-Q}"), 0);
    for (int y = 0; y < GFX_HEIGHT; ++y)
        for (int x = 0; x < GFX_WIDTH; ++x) ASSERT_EQ(test_pixel(x, y), 0) << "pixel " << x << "," << y;
}

TEST(Program, RestartListsAgainWithoutTheBanner) {
    harness_fresh_dir();
    EXPECT_EQ(harness_program("abc\nxyz\n", "{CTRL-R}{CTRL-Q}"), 0);
    const std::string out = test_console_output();
    EXPECT_EQ(count_of(out, "Welcome to TOVREK"), 1u);
    EXPECT_EQ(count_of(out, "Directory listing of "), 2u);
    // the second listing shows the library the first pass created
    const std::size_t second = out.rfind("Directory listing of ");
    EXPECT_NE(out.find("\nABC      \n", second), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file("XYZ.DAT"));
}

// ---------------------------------------------------------------------------
// A save written in place that was cut off between its write and its cut

namespace {

const std::vector<std::uint8_t> worked_bytes = {0x78, 0x00, 0x67, 0x80, 0x58, 0x40, 0x69, 0x70, 0x57, 0x69, 0xEE, 0x00};

// LIB.DAT holds the worked example and a second hard link, so a save writes
// it in place; the save of a shorter library then stops after its write, as a
// kill at that point leaves it: new bytes, then the old tail.
void tear_an_in_place_save() {
    harness_write_file("LIB.DAT", worked_bytes);
    ASSERT_EQ(link("LIB.DAT", "OTHER.DAT"), 0);
    lf_file* writing = lf_open_replace("LIB.DAT");
    ASSERT_NE(writing, nullptr);
    for (int b : {0x78, 0x00, 0x67, 0x40}) lf_write_byte(writing, b);
    lf_fail_operation(3);   // reserve, write, then the cut
    ASSERT_EQ(lf_commit(writing), 0);
    lf_fail_operation(0);
    ASSERT_EQ(std::string(lf_error()), "truncate failed: Input/output error");
    // The torn file reads as a library, part new and part old.
    const std::vector<std::uint8_t> torn = harness_read_file("LIB.DAT");
    ASSERT_EQ(torn.size(), worked_bytes.size());
    ASSERT_EQ(torn[3], 0x40);
}

// Yes to "Save not finished! Load old?" after a torn save of LIB.DAT in
// dir: the copy is loaded as a change, Ctrl-S makes the file whole again
// (its second name OTHER.DAT too), and the next load offers nothing.
void take_the_copy_back(const std::string& dir) {
    test_keys("y");
    harness_open("LIB");
    EXPECT_EQ(test_row_text(18, 50), "Read 4 moves");   // the copy, loaded in its place
    EXPECT_EQ(modified, 1);
    harness_keys("{CTRL-S}");
    EXPECT_EQ(test_row_text(18, 50), "Saved 4 moves");
    EXPECT_EQ(harness_read_file("LIB.DAT"), worked_bytes);
    EXPECT_EQ(harness_read_file("OTHER.DAT"), worked_bytes);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"LIB.DAT", "OTHER.DAT"}));
    harness_open("LIB");
    EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");
    EXPECT_EQ(modified, 0);
}

}  // namespace

TEST(Program, ATornInPlaceSaveIsFoundAndTheOldLibraryOfferedBack) {
    const std::string dir = harness_fresh_dir();
    tear_an_in_place_save();
    take_the_copy_back(dir);
}

TEST(Program, ATornSaveKeptAsItIsShowsTheDamageAndKeepsTheCopy) {
    const std::string dir = harness_fresh_dir();
    tear_an_in_place_save();
    test_keys("n");
    harness_open("LIB");
    EXPECT_EQ(test_row_text(17, 50), "Save not finished! Load old?");
    EXPECT_EQ(test_row_text(18, 50), "< No >");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{".LIB.DAT.unfinished", "LIB.DAT", "OTHER.DAT"}));
    EXPECT_EQ(harness_read_file(".LIB.DAT.unfinished"), worked_bytes);
    // Any later read reports it, until a save makes the file whole.
    fresh_library();
    read_library_file_shown("LIB.DAT", "LIB.DAT");
    EXPECT_EQ(test_row_text(17, 50), "DAMAGED FILE: save not finished");
}

// On a file system without user extended attributes (ramfs) the mark
// cannot be set: the copy beside the file tells of the torn save all the
// same, and is offered back.
TEST(Program, ATornSaveWithoutTheMarkIsFoundByItsCopy) {
    if (geteuid() != 0) {
        if (std::getenv("CI") != nullptr) FAIL() << "needs root to mount a ramfs";
        GTEST_SKIP() << "needs root to mount a ramfs";
    }
    const std::string home = harness_fresh_dir();
    const std::string dir = home + "/ramfs";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mount("ramfs", dir.c_str(), "ramfs", 0, nullptr), 0) << std::strerror(errno);
    struct unmount_at_end {
        std::string home, dir;
        ~unmount_at_end() {
            fs::current_path(home);
            umount2(dir.c_str(), MNT_DETACH);
        }
    } guard{home, dir};
    fs::current_path(dir);
    harness_write_file("PROBE", {});
    ASSERT_EQ(setxattr("PROBE", "user.probe", "", 0, 0), -1);   // no user attributes here
    ASSERT_EQ(unlink("PROBE"), 0);

    tear_an_in_place_save();
    EXPECT_EQ(getxattr("LIB.DAT", "user.tovrek.unfinished", nullptr, 0), -1);
    take_the_copy_back(dir);
}

// A copy older than the library file itself belongs to another file that
// stood under the name before (the library was put in place since): nothing
// is reported.
TEST(Program, ACopyOlderThanTheLibraryFileIsNotOffered) {
    const std::string dir = harness_fresh_dir();
    harness_write_file(".LIB.DAT.unfinished", worked_bytes);
    struct timespec before = {1000000000, 0};
    const struct timespec times[2] = {before, before};
    ASSERT_EQ(utimensat(AT_FDCWD, ".LIB.DAT.unfinished", times, 0), 0);
    harness_write_file("LIB.DAT", {0x78, 0x00, 0x67, 0x40});
    harness_open("LIB");
    EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Read 2 moves");
    // The same copy made since the file came to be is a torn save's.
    const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(utimensat(AT_FDCWD, ".LIB.DAT.unfinished", now, 0), 0);
    test_keys("n");
    harness_open("LIB");
    EXPECT_EQ(test_row_text(17, 50), "Save not finished! Load old?");
}

// A copy someone else put beside another user's library in a shared folder
// is no save's: nothing is reported, and the save leaves it alone.
TEST(Program, AnotherUsersCopyBesideTheLibraryIsNotOffered) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    const std::string dir = harness_fresh_dir();
    harness_write_file("LIB.DAT", {0x78, 0x00, 0x67, 0x40});
    harness_write_file(".LIB.DAT.unfinished", worked_bytes);
    ASSERT_EQ(chown(".LIB.DAT.unfinished", 4242, 4242), 0);
    harness_open("LIB");
    EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Read 2 moves");
    harness_keys("{ENTER}{RIGHT} {CTRL-S}");
    EXPECT_EQ(test_row_text(18, 50), "Saved 3 moves");
    EXPECT_EQ(harness_read_file(".LIB.DAT.unfinished"), worked_bytes);
}

// A library whose file failed a read in the middle, or that lists one square
// twice among the replies of a position (the second record's comment is
// lost), was not read whole: the save over it asks first, and no leaves the
// file as it was.
TEST(Program, ASaveOverAFileNotReadWholeAsksFirst) {
    // The centre and 60 replies with a comment of 70 letters each: 4322 bytes.
    std::vector<std::uint8_t> big = {0x78, 0x00};
    for (int k = 0; k < 60; ++k) {
        big.push_back(square_at(1 + k % 15, 1 + k / 15));
        big.push_back(k == 59 ? 0x60 : 0xE0);
        for (int c = 0; c < 69; ++c) big.push_back('a');
        big.push_back('a' | 0x80);
    }
    const std::vector<std::uint8_t> twice = {0x78, 0x00, 0x67, 0xC0, 0x67, 0x60, 'W', 0xE9};
    struct not_whole_case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::size_t fail_reads_after;   // 0: the disk reads everything
        const char* damage;
    };
    for (const not_whole_case& c : {not_whole_case{"read error", big, 4096, "DAMAGED FILE: read error"},
                                    not_whole_case{"square twice", twice, 0, "DAMAGED FILE: square twice"}}) {
        SCOPED_TRACE(c.name);
        harness_fresh_dir();
        harness_write_file("T.DAT", c.file);
        lf_fail_reads_after(c.fail_reads_after);
        harness_open("T");
        lf_fail_reads_after(0);
        EXPECT_EQ(test_row_text(17, 50), c.damage);
        harness_keys("{CTRL-S}n");
        EXPECT_EQ(test_row_text(17, 50), "Not read whole! Overwrite?");
        EXPECT_EQ(harness_read_file("T.DAT"), c.file);
    }
}

// Another user's link ABC.DAT in a sticky shared directory, pointing at a
// file of the user's own: with fs.protected_symlinks set, the kernel does not
// follow it, so the library that name would create is not written over the
// user's file, and the error says why.
TEST(Program, AnotherUsersLinkInAStickyDirectoryDoesNotReachTheUsersFile) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    const std::string dir = harness_fresh_dir();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir("sticky", 01777), 0);
    ASSERT_EQ(chmod("sticky", 01777), 0);
    ASSERT_EQ(mkdir("home", 0755), 0);
    ASSERT_EQ(chown("home", NOBODY, NOGROUP), 0);
    const std::vector<std::uint8_t> mine = {0x78, 0x00, 0x79, 0x40};
    harness_write_file("home/MINE.DAT", mine);
    ASSERT_EQ(chown("home/MINE.DAT", NOBODY, NOGROUP), 0);
    ASSERT_EQ(symlink((dir + "/home/MINE.DAT").c_str(), "sticky/ABC.DAT"), 0);
    ASSERT_EQ(lchown("sticky/ABC.DAT", 4242, 4242), 0);
    std::FILE* setting = std::fopen("/proc/sys/fs/protected_symlinks", "r");
    ASSERT_NE(setting, nullptr);
    int before = 0;
    ASSERT_EQ(std::fscanf(setting, "%d", &before), 1);
    std::fclose(setting);
    auto set_protection = [](int value) {
        std::FILE* f = std::fopen("/proc/sys/fs/protected_symlinks", "w");
        if (f == nullptr) return false;
        std::fprintf(f, "%d\n", value);
        return std::fclose(f) == 0;
    };
    ASSERT_TRUE(set_protection(1));
    const std::string rows = run_unprivileged([&] {
        if (chdir((dir + "/sticky").c_str()) != 0) return std::string("no chdir");
        harness_open("abc");
        return test_row_text(18, 50) + "|" + test_row_text(19, 50);
    });
    set_protection(before);
    EXPECT_EQ(harness_read_file("home/MINE.DAT"), mine);
    EXPECT_EQ(rows, "ERROR: Failed to open file|open failed: Permission denied");
    EXPECT_TRUE(fs::is_symlink("sticky/ABC.DAT"));
}
