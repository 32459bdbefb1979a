// The library file writer and the save: byte format, flag refresh, atomic
// replace under every injected fault and on a really full file system, the
// file as the user knows it (another writer's change, an unreadable file, the
// backup), and the reason shown with an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/tree_commands.h"
#include "state/state.h"
#include "app/file_commands.h"
#include "app/startup.h"
#include "files/names.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/panel.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

std::string file_text(const char* path) {
    std::vector<std::uint8_t> bytes = harness_read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string hex(const std::string& bytes) {
    std::string out;
    char cell[4];
    for (unsigned char c : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", c);
        out += cell;
    }
    return out;
}

std::set<std::string> dir_names(const fs::path& dir = ".") {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// A new library LIB in a fresh directory: the root alone, already saved.
void open_new_library() {
    harness_fresh_dir();
    harness_open("LIB");
}

// Root 120; replies 103 (answered by 88) and 105, marked, with comment "Win".
void build_worked_example() {
    add_line({103, 88});
    std::uint32_t second = add_line({105});
    set_mark(second);
    set_comment(second, "Win");
}

const std::string worked_example_bytes("\x78\x00\x67\x80\x58\x40\x69\x70\x57\x69\xEE\x00", 12);

}  // namespace

TEST(Writer, WorkedExampleSavedByteForByte) {
    open_new_library();
    build_worked_example();
    save_library();
    EXPECT_EQ(hex(file_text("LIB.DAT")), hex(worked_example_bytes));
    EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Saved 4 moves");
    EXPECT_EQ(modified, 0);
    // The flags in memory hold the bits just written.
    EXPECT_EQ(lib_pool[1].flags, 0x00);
    EXPECT_EQ(lib_pool[find_child(1, 103)].flags, 0x80);
    EXPECT_EQ(lib_pool[find_child(find_child(1, 103), 88)].flags, 0x40);
    EXPECT_EQ(lib_pool[find_child(1, 105)].flags, 0x70);
}

struct format_case {
    const char* name;
    std::function<void()> build;
    std::vector<int> line;   // the line written (n = its length + 1)
    std::string bytes;
    const char* report;
};

TEST(Writer, RecordFlagsAndCommentPadding) {
    const std::vector<format_case> cases = {
        {"root alone", [] {}, {}, std::string("\x78\x00", 2), "Saved 1 moves"},
        {"copy example, n = 2", build_worked_example, {103},
         std::string("\x78\x00\x67\x80\x58\x40", 6), "Saved 3 moves"},
        {"copy at a leaf: line part only, no FLAG_LEAF", build_worked_example, {103, 88},
         std::string("\x78\x00\x67\x80\x58\x00", 6), "Saved 3 moves"},
        {"even comment, no pad", [] { set_comment(1, "Wi"); }, {}, std::string("\x78\x20\x57\xE9", 4),
         "Saved 1 moves"},
        {"odd comment, one pad byte", [] { set_comment(1, "W"); }, {}, std::string("\x78\x20\xD7\x00", 4),
         "Saved 1 moves"},
        {"national letter in stored form", [] { set_comment(1, "\x84"); }, {},
         std::string("\x78\x20\xFB\x00", 4), "Saved 1 moves"},
        {"mark without comment", [] { set_mark(add_line({103})); }, {}, std::string("\x78\x00\x67\x50", 4),
         "Saved 2 moves"},
        {"low bits carried unchanged", [] { lib_pool[add_line({103})].flags = 0x05; }, {},
         std::string("\x78\x00\x67\x45", 4), "Saved 2 moves"},
        {"stale file bits refreshed", [] {
             lib_pool[1].flags = 0xE0;
             lib_pool[add_line({103})].flags = 0xA0;
         }, {}, std::string("\x78\x00\x67\x40", 4), "Saved 2 moves"},
        {"siblings in ascending order, sub-trees between", [] {
             add_line({135, 7});
             add_line({22});
             add_line({22, 200});
         }, {}, std::string("\x78\x00\x16\x80\xC8\x40\x87\x00\x07\x40", 10), "Saved 5 moves"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_new_library();
        c.build();
        stand_at_root();
        for (int s : c.line) go_child(static_cast<std::uint8_t>(s));
        ASSERT_EQ(move_count, c.line.size() + 1);
        EXPECT_EQ(write_library_file_shown(move_count, "OUT.DAT", "OUT.DAT"), 1);
        EXPECT_EQ(hex(file_text("OUT.DAT")), hex(c.bytes));
        EXPECT_EQ(test_row_text(17, 50), "OUT.DAT");
        EXPECT_EQ(test_row_text(18, 50), c.report);
    }
}

TEST(Writer, BackupGoesOnlyAfterASuccessfulSave) {
    open_new_library();
    text_cell(1, 1);
    save_library();
    EXPECT_EQ(test_row_text(1, 1, 80), "");   // no backup, nothing to say
    harness_write_file("LIB.BAK", {1, 2});
    add_line({103});
    lf_fail_operation(1);
    save_library();
    lf_fail_operation(0);
    EXPECT_TRUE(fs::exists("LIB.BAK"));
    EXPECT_EQ(test_row_text(1, 1, 80), "");
    save_library();
    EXPECT_FALSE(fs::exists("LIB.BAK"));
    EXPECT_EQ(test_row_text(1, 1, 80), std::string("Deleting file: ") + bak_path);
    EXPECT_EQ(hex(file_text("LIB.DAT")), hex(std::string("\x78\x00\x67\x40", 4)));
}

// Every file operation of a save, failed in turn: the old file stays, no
// temporary file is left, the error is shown and the library stays modified.
TEST(Writer, EveryFailedOperationLeavesOldFile) {
    open_new_library();
    build_worked_example();
    save_library();
    const std::string old_bytes = file_text("LIB.DAT");
    add_line({103, 88, 89});
    set_comment(the_index, "a longer comment, seventeen");
    ASSERT_EQ(modified, 1);

    lf_fail_operation(0);
    save_library();
    const int operations = lf_operation_count();
    const std::string new_bytes = file_text("LIB.DAT");
    ASSERT_NE(new_bytes, old_bytes);
    ASSERT_GE(operations, 6);   // two opens, write, sync, close, rename at the least
    harness_write_file("LIB.DAT", std::vector<std::uint8_t>(old_bytes.begin(), old_bytes.end()));
    remember_library_file();

    for (int n = 1; n <= operations; n++) {
        SCOPED_TRACE("failed operation " + std::to_string(n));
        modified = 1;
        text_cell(19, 50);
        lf_fail_operation(n);
        save_library();
        EXPECT_EQ(hex(file_text("LIB.DAT")), hex(old_bytes));
        EXPECT_EQ(dir_names(), std::set<std::string>{"LIB.DAT"});
        // The first two operations open the old file and the temporary one;
        // the reason goes below the error.
        EXPECT_EQ(test_row_text(18, 50), n <= 2 ? "ERROR: Failed to open file" : "ERROR: Failed to write file");
        const std::string reason = test_row_text(19, 50);
        EXPECT_NE(reason, "");
        if (n <= 2) {
            EXPECT_EQ(reason, "open failed: Input/output error");
        }
        EXPECT_EQ(modified, 1);
    }
    // One operation past the last one: nothing fails, the new data is saved.
    lf_fail_operation(operations + 1);
    save_library();
    lf_fail_operation(0);
    EXPECT_EQ(hex(file_text("LIB.DAT")), hex(new_bytes));
    EXPECT_EQ(test_row_text(18, 50), "Saved 5 moves");
    EXPECT_EQ(modified, 0);
}

// A save past the process's file size limit (ulimit -f) fails with its
// reason like any failed write: the program goes on with its changes, the
// old file stays and no temporary file is left.
TEST(Writer, AFileSizeLimitFailsTheSaveAndTheProgramGoesOn) {
    open_new_library();
    const std::string old_bytes = file_text("LIB.DAT");
    for (int k = 1; k <= 60; ++k) {
        std::uint16_t n = add_line({static_cast<std::uint8_t>(k + k / 15)});
        set_comment(n, std::string(COMMENT_MAX, 'a').c_str());
    }
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int saved = save_library();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(test_row_text(18, 50), "ERROR: Failed to write file");
    EXPECT_EQ(test_row_text(19, 50), "write failed: File too large");
    EXPECT_EQ(hex(file_text("LIB.DAT")), hex(old_bytes));
    EXPECT_EQ(dir_names(), std::set<std::string>{"LIB.DAT"});
    EXPECT_EQ(modified, 1);
    // Without the limit the same save goes through.
    EXPECT_EQ(save_library(), 1);
    EXPECT_GT(file_text("LIB.DAT").size(), 4096u);
}

// A big library (every comment slot filled) saved over a small file on a
// tmpfs too small for it. Needs root for the mount.
TEST(Writer, FullFileSystemLeavesOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    fs::path home = harness_fresh_dir();
    fs::path small = home / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "tmpfs mount refused";
    struct unmount_at_end {
        fs::path home, small;
        ~unmount_at_end() {
            fs::current_path(home);
            umount2(small.c_str(), MNT_DETACH);
        }
    } guard{home, small};
    fs::current_path(small);
    harness_open("BIG");
    const std::string old_bytes = file_text("BIG.DAT");
    ASSERT_EQ(old_bytes.size(), 2u);
    for (int a = 1; a <= 239 && lib_used < LIB_SIZE; a++) {
        if (!is_square(a) || a == CENTRE_POS) continue;
        for (int b = 1; b <= 239 && lib_used < LIB_SIZE - 1; b += 7) {
            if (!is_square(b) || b == CENTRE_POS || b == a) continue;
            std::uint32_t n = add_line({a, b});
            if (info_next + 70 <= INFO_SIZE + 1) set_comment(n, std::string(70, 'c'));
        }
    }
    ASSERT_GT(lib_used, 3000);
    save_library();
    std::string row18 = test_row_text(18, 50);
    std::string bytes_after = file_text("BIG.DAT");
    std::set<std::string> names = dir_names();
    EXPECT_EQ(row18, "ERROR: Failed to write file");
    EXPECT_EQ(hex(bytes_after), hex(old_bytes));
    EXPECT_EQ(names, std::set<std::string>{"BIG.DAT"});
    EXPECT_EQ(modified, 1);
}

// ---------------------------------------------------------------------------
// The file as the user knows it

namespace {

void set_mtime_ns(const char* path, const struct timespec& when) {
    struct timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
}

struct timespec mtime_of(const char* path) {
    struct stat st {};
    EXPECT_EQ(stat(path, &st), 0);
    return st.st_mtim;
}

}  // namespace

// Another writer's change, whatever it touched, is noticed before a save
// writes over it: no writes nothing, keeps the library modified and, when
// leaving, stays in the library.
TEST(Save, AsksWhenTheFileChangedOnDisk) {
    struct change_case {
        const char* name;
        std::function<void()> change;
        const char* keys;   // the save and the answer no
    };
    const std::vector<change_case> cases = {
        {"rewritten in place with other bytes", [] { harness_write_file("LIB.DAT", {0x78, 0x00, 0x79, 0x40}); },
         "{CTRL-S}n"},
        {"same size and time but one nanosecond", [] {
             struct timespec t = mtime_of("LIB.DAT");
             t.tv_nsec = t.tv_nsec == 999999999 ? 0 : t.tv_nsec + 1;
             set_mtime_ns("LIB.DAT", t);
         }, "{CTRL-S}n"},
        {"replaced by an equal file with the same time", [] {
             struct timespec t = mtime_of("LIB.DAT");
             harness_write_file("NEW.TMP", harness_read_file("LIB.DAT"));
             set_mtime_ns("NEW.TMP", t);
             ASSERT_EQ(std::rename("NEW.TMP", "LIB.DAT"), 0);
         }, "{CTRL-S}n"},
        {"same size, other bytes, its modification time put back", [] {
             struct timespec t = mtime_of("LIB.DAT");
             harness_write_file("LIB.DAT", {0x78, 0x10});
             set_mtime_ns("LIB.DAT", t);
         }, "{CTRL-S}n"},
        {"deleted", [] { ASSERT_EQ(unlink("LIB.DAT"), 0); }, "{CTRL-S}n"},
        {"rewritten, then leaving with Save data? yes", [] { harness_write_file("LIB.DAT", {0x78, 0x10}); },
         "{CTRL-Q}yn"},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_new_library();
        add_line({103});
        c.change();
        const bool existed = fs::exists("LIB.DAT");
        const std::string changed = existed ? file_text("LIB.DAT") : "";
        EXPECT_EQ(harness_keys(c.keys), 0);   // the loop goes on: leaving stays in the library
        EXPECT_EQ(test_row_text(17, 50), "Changed on disk! Overwrite?");
        EXPECT_EQ(test_row_text(18, 50), "< No >");
        EXPECT_EQ(fs::exists("LIB.DAT"), existed);
        if (existed) {
            EXPECT_EQ(hex(file_text("LIB.DAT")), hex(changed));
        }
        EXPECT_EQ(modified, 1);

        harness_keys("{CTRL-S}y");
        EXPECT_EQ(test_row_text(18, 50), "Saved 2 moves");
        EXPECT_EQ(hex(file_text("LIB.DAT")), hex(std::string("\x78\x00\x67\x40", 4)));
        EXPECT_EQ(modified, 0);
        // Its own save is what the library knows now: no more question.
        add_line({103, 88});
        harness_keys("{CTRL-S}");
        EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");
        EXPECT_EQ(test_row_text(18, 50), "Saved 3 moves");
    }
}

// A symbolic link put in the library's place after the load is not written
// through, whatever the answer: yes replaces the name, and the file the link
// points to stays as it was.
TEST(Save, ALinkPutInPlaceAfterTheLoadIsNeverWrittenThrough) {
    open_new_library();
    add_line({103});
    harness_write_file("VICTIM.DAT", {0x78, 0x00, 0x79, 0x40});
    ASSERT_EQ(unlink("LIB.DAT"), 0);
    ASSERT_EQ(symlink("VICTIM.DAT", "LIB.DAT"), 0);
    harness_keys("{CTRL-S}y");
    EXPECT_EQ(test_row_text(18, 50), "Saved 2 moves");
    EXPECT_FALSE(fs::is_symlink("LIB.DAT"));
    EXPECT_EQ(hex(file_text("LIB.DAT")), hex(std::string("\x78\x00\x67\x40", 4)));
    EXPECT_EQ(hex(file_text("VICTIM.DAT")), hex(std::string("\x78\x00\x79\x40", 4)));
    // A library read through a link is saved through it, and its own save
    // asks nothing the next time.
    ASSERT_EQ(unlink("LIB.DAT"), 0);
    ASSERT_EQ(symlink("VICTIM.DAT", "LIB.DAT"), 0);
    std::strcpy(file_name, "lib");
    make_file_names(file_name, dat_path, bak_path);
    fresh_library();
    remember_library_file();
    load_library_shown();
    add_line({104});
    harness_keys("{CTRL-S}");
    EXPECT_EQ(test_row_text(18, 50), "Saved 3 moves");
    EXPECT_TRUE(fs::is_symlink("LIB.DAT"));
    add_line({105});
    harness_keys("{CTRL-S}");
    EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Saved 4 moves");
    EXPECT_TRUE(fs::is_symlink("LIB.DAT"));
    EXPECT_EQ(file_text("VICTIM.DAT").size(), 8u);
}

// Adding the library's own file as a table takes in what another writer put
// there: the next save has nothing to lose and asks nothing. A table that is
// another file, or the own file read only in part, leaves the question.
TEST(Save, AddingItsOwnChangedFileMakesTheNextSaveAskNothing) {
    open_new_library();
    add_line({103});
    harness_write_file("LIB.DAT", {0x78, 0x00, 0x79, 0x40});   // another writer's save
    harness_write_file("COPY.DAT", {0x78, 0x00, 0x79, 0x40});
    harness_keys("{ENTER}{CTRL-S}n");
    ASSERT_EQ(test_row_text(17, 50), "Changed on disk! Overwrite?");
    harness_keys("{CTRL-A}ycopy{ENTER}{CTRL-S}n");
    EXPECT_EQ(test_row_text(17, 50), "Changed on disk! Overwrite?");
    harness_keys("{CTRL-A}ylib{ENTER}");
    EXPECT_EQ(test_row_text(18, 50), "Added 0 of 2 moves");
    harness_keys("{CTRL-S}");
    EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Saved 3 moves");
    EXPECT_EQ(hex(file_text("LIB.DAT")), hex(std::string("\x78\x00\x67\xC0\x79\x40", 6)));
    // Read in part (a read error), it still asks.
    harness_write_file("LIB.DAT", {0x78, 0x00, 0x79, 0x00, 0x7a, 0x40});
    lf_fail_reads_after(4);
    harness_keys("{CTRL-A}ylib{ENTER}");
    lf_fail_reads_after(0);
    EXPECT_EQ(test_row_text(17, 50), "DAMAGED FILE: read error");
    harness_keys("{CTRL-S}n");
    EXPECT_EQ(test_row_text(17, 50), "Changed on disk! Overwrite?");
}

// A library file the process cannot read opens as the centre move alone; a
// save then asks before that stand-in replaces the file. An empty file has
// nothing to lose and is saved without a question.
TEST(Save, AsksBeforeTheStandInReplacesAnUnreadableFile) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    harness_write_file("LIB.DAT", std::vector<std::uint8_t>(worked_example_bytes.begin(), worked_example_bytes.end()));
    ASSERT_EQ(chown("LIB.DAT", NOBODY, NOGROUP), 0);
    ASSERT_EQ(chmod("LIB.DAT", 0200), 0);   // its owner may write it, not read it
    std::string seen = run_unprivileged([] {
        std::string rows;
        auto note = [&rows] {
            struct stat st {};
            stat("LIB.DAT", &st);
            rows += test_row_text(17, 50) + "|" + test_row_text(18, 50) + "|" + std::to_string(st.st_size) + "\n";
        };
        harness_open("LIB");
        note();
        harness_keys("{CTRL-S}n");
        note();
        harness_keys("{CTRL-S}y");
        note();
        return rows;
    });
    EXPECT_EQ(seen,
              "LIB.DAT|ERROR: Failed to open file|12\n"
              "Unreadable file! Overwrite?|< No >|12\n"
              "LIB.DAT|Saved 1 moves|2\n");
    EXPECT_EQ(hex(file_text("LIB.DAT")), hex(std::string("\x78\x00", 2)));

    harness_fresh_dir();
    harness_write_file("LIB.DAT", {});
    harness_open("LIB");
    harness_keys("{CTRL-S}");
    EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");
    EXPECT_EQ(test_row_text(18, 50), "Saved 1 moves");
}

// The reason below an error fits the 31 columns of row 19 and ends at the end
// of a word.
TEST(Save, ReasonFitsItsRowWithoutCuttingAWord) {
    struct reason_case {
        const char* name;
        std::function<void()> set_up;
        // 0: none injected. A new OUT.DAT counts the temporary file's open 1,
        // flush 2, fsync 3, close 4, the rename 5, the directory sync 6; in
        // place the file's open 1, the reservation 2.
        int failing_operation;
        const char* shown;
    };
    const std::vector<reason_case> cases = {
        {"link loop: the step goes, then the words that do not fit", [] {
             ASSERT_EQ(symlink("OUT2.DAT", "OUT.DAT"), 0);
             ASSERT_EQ(symlink("OUT.DAT", "OUT2.DAT"), 0);
         }, 0, "Too many levels of symbolic"},
        {"full disk while reserving in place: the step goes", [] {
             harness_write_file("OUT.DAT", {1, 2});
             ASSERT_EQ(link("OUT.DAT", "TWIN.DAT"), 0);
         }, 2, "No space left on device"},
        {"directory sync: the step goes", [] {}, 6, "Input/output error"},
        {"fits as it is", [] { fs::create_directory("OUT.DAT"); }, 0, "open failed: Is a directory"},
        {"fsync: the step goes", [] {}, 3, "Input/output error"},
        {"no ordinary file", [] { ASSERT_EQ(mkfifo("OUT.DAT", 0644), 0); }, 0, "not an ordinary file"},
    };
    for (const reason_case& c : cases) {
        SCOPED_TRACE(c.name);
        open_new_library();
        c.set_up();
        lf_fail_operation(c.failing_operation);
        EXPECT_EQ(write_library_file_shown(1, "OUT.DAT", "OUT.DAT"), 0);
        lf_fail_operation(0);
        const std::string full = lf_error();
        const std::string shown = test_row_text(19, 50);
        EXPECT_EQ(shown, c.shown) << full;
        EXPECT_LE(shown.size(), 31u);
        const std::size_t at = full.find(shown);
        ASSERT_NE(at, std::string::npos) << full;
        EXPECT_TRUE(at + shown.size() == full.size() || full[at + shown.size()] == ' ') << full;
    }
}

// A library saved, loaded and saved again gives the same bytes.
TEST(Writer, RoundTripOfRandomLibraries) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        open_new_library();
        std::mt19937 rng(seed);
        for (int step = 0; step < 400; step++) {
            stand_at_root();
            int length = 1 + static_cast<int>(rng() % 30);
            for (int k = 0; k < length; k++) {
                int square = 1 + static_cast<int>(rng() % 239);
                if (!is_square(square)) continue;
                add_or_go(static_cast<std::uint8_t>(square));
            }
            if (rng() % 3 == 0 && node_info(the_index) == 0) {
                std::string text;
                int len = 1 + static_cast<int>(rng() % 70);
                for (int i = 0; i < len; i++) {
                    static const char letters[] = "abc XYZ09.,!\x84\x86\x8E\x8F\x94\x99";
                    text += letters[rng() % (sizeof letters - 1)];
                }
                set_comment(the_index, text);
            }
            if (rng() % 4 == 0) set_mark(the_index);
            if (rng() % 5 == 0) lib_pool[the_index].flags |= static_cast<std::uint8_t>(rng() & 0x0F);
        }
        std::uint32_t nodes = lib_used;
        save_library();
        const std::string first = file_text("LIB.DAT");
        fresh_library();
        load_library_shown();
        EXPECT_EQ(test_row_text(18, 50), "Read " + std::to_string(nodes) + " moves");
        EXPECT_EQ(test_row_text(17, 50), "LIB.DAT");   // no "DAMAGED FILE"
        EXPECT_EQ(library_check(), "");
        save_library();
        EXPECT_EQ(hex(file_text("LIB.DAT")), hex(first));
    }
}

// A user's own saves are written in place (the trusted attributes cannot be
// seen): save after save goes through without a question, since each one
// knows the file as the one before left it, and nothing is left beside it.
TEST(Save, AUsersSavesInPlaceFollowOneAnotherWithoutAQuestion) {
    REQUIRE_ROOT_FOR_OTHER_USERS();
    std::string dir = harness_fresh_dir();
    ASSERT_EQ(chown(dir.c_str(), NOBODY, NOGROUP), 0);
    std::string seen = run_unprivileged([&dir] {
        setenv("HOME", dir.c_str(), 1);   // the user's own, should a copy have to go there
        unsetenv("XDG_STATE_HOME");
        harness_open("LIB");
        std::string rows;
        for (const char* keys : {"{ENTER}{RIGHT} {CTRL-S}", "{RIGHT} {CTRL-S}"}) {
            // A replacement is made while the old file still is, so its
            // inode differs from the one the name had just before.
            struct stat before {};
            stat("LIB.DAT", &before);
            harness_keys(keys);
            struct stat now {};
            stat("LIB.DAT", &now);
            rows += test_row_text(17, 50) + "|" + test_row_text(18, 50) + "|" +
                    (now.st_ino == before.st_ino ? "same file" : "replaced") + "\n";
        }
        return rows;
    });
    EXPECT_EQ(seen,
              "LIB.DAT|Saved 2 moves|same file\n"
              "LIB.DAT|Saved 3 moves|same file\n");
    EXPECT_EQ(dir_names(), std::set<std::string>{"LIB.DAT"});
}
