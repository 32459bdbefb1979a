// The helpers every command of tovrek-lib shares: loading, merging and
// writing through the editor's reader and writer, what the reader found, the
// output through the one library-file stream, board point names and comment
// text in UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/geometry.h"
#include "state/state.h"
#include "comments/store.h"
#include "files/reader.h"
#include "library/pool.h"
#include "platform/lib_file.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/tool_run.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

const std::string worked_example("\x78\x00\x67\x80\x58\x40\x69\x70\x57\x69\xEE\x00", 12);

void write_file(const char* path, const std::string& bytes) {
    harness_write_file(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// What out_read_report writes, through a file.
std::string tool_report_text() {
    fs::remove("report.txt");
    EXPECT_EQ(out_open("report.txt", 0), 1);
    out_read_report("| ");
    EXPECT_EQ(out_close(), 1);
    return file_text("report.txt");
}

}  // namespace

TEST(ToolHelpers, LoadReportsWhatTheReaderCountedAndWritesTheSameBytes) {
    harness_fresh_dir();
    write_file("W.DAT", worked_example);
    set_fixture_date("W.DAT");
    ASSERT_EQ(tool_load("W.DAT"), 1);
    EXPECT_EQ(library_check(), "");
    EXPECT_EQ(lib_used, 4);
    EXPECT_EQ(tool_read_problem(), nullptr);
    EXPECT_EQ(tool_read_problem(), nullptr);
    const std::string report = tool_report_text();
    EXPECT_EQ(report, "| Read 4 moves\n| " + std::string(fixture_date) + "\n| No of comments : 1\n| No of marks    : 1\n");

    ASSERT_EQ(tool_write_library("OUT.DAT", 0), 1);
    EXPECT_EQ(file_text("OUT.DAT"), worked_example);
}

TEST(ToolHelpers, MergeIntoANewLibraryAddsAllButTheRoot) {
    harness_fresh_dir();
    write_file("W.DAT", worked_example);
    tool_new_library();
    EXPECT_EQ(lib_used, 1);
    ASSERT_EQ(tool_merge_file("W.DAT"), 1);
    EXPECT_EQ(library_check(), "");
    EXPECT_EQ(lib_used, 4);
    EXPECT_EQ(tool_read_problem(), nullptr);
    EXPECT_EQ(tool_report_text().substr(0, 23), "| Added 3 of 4 moves\n| ");

    // A table held in memory is merged the same way, and adds nothing now.
    tool_merge_bytes(reinterpret_cast<const std::uint8_t*>(worked_example.data()), worked_example.size());
    EXPECT_EQ(last_read.added, 0);
    EXPECT_EQ(tool_report_text(), "| Added 0 of 4 moves\n| 1980-01-01 00:00:00\n| No of comments : 0\n| No of marks    : 0\n");
}

TEST(ToolHelpers, FilesThatAreNotReadWhole) {
    struct read_case {
        const char* what;
        std::string bytes;
        const char* problem;
        const char* report_line;   // a line the report holds
    };
    const read_case cases[] = {
        {"empty", "", "empty: no moves", "| Read 0 moves\n"},
        {"cut off in a record", worked_example.substr(0, 5), "damaged: cut off", "| DAMAGED FILE: cut off\n"},
        {"no square", std::string("\x78\x00\x00\x40", 4), "damaged: bad square, 1 moves skipped",
         "| DAMAGED: Skipped 1 moves\n"},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        harness_fresh_dir();
        write_file("D.DAT", c.bytes);
        ASSERT_EQ(tool_load("D.DAT"), 1);
        EXPECT_EQ(library_check(), "");
        ASSERT_NE(tool_read_problem(), nullptr);
        EXPECT_STREQ(tool_read_problem(), c.problem);
        EXPECT_NE(tool_report_text().find(c.report_line), std::string::npos);
        EXPECT_GE(lib_used, 1) << "a library always has its root";
    }
}

TEST(ToolHelpers, FilesThatCannotBeOpened) {
    harness_fresh_dir();
    fs::create_directory("DIR.DAT");
    EXPECT_EQ(tool_load("MISSING.DAT"), 0);
    EXPECT_NE(std::string(tool_open_error()).find("No such file"), std::string::npos) << tool_open_error();
    EXPECT_EQ(tool_load("DIR.DAT"), 0);
    EXPECT_STREQ(tool_open_error(), "is a directory");
    tool_new_library();
    EXPECT_EQ(tool_merge_file("DIR.DAT"), 0);
    EXPECT_EQ(lib_used, 1);
}

TEST(ToolHelpers, OutputNeverReplacesAFileUnlessForced) {
    harness_fresh_dir();
    write_file("OLD.TXT", "old");
    testing::internal::CaptureStderr();
    EXPECT_EQ(out_open("OLD.TXT", 0), 0);
    tool_new_library();
    EXPECT_EQ(tool_write_library("OLD.TXT", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tovrek-lib: OLD.TXT: exists; --force replaces it\n"
              "tovrek-lib: OLD.TXT: exists; --force replaces it\n");
    EXPECT_EQ(file_text("OLD.TXT"), "old");

    ASSERT_EQ(out_open("OLD.TXT", 1), 1);
    out_format("%s %d\n", "new", 2);
    ASSERT_EQ(out_close(), 1);
    EXPECT_EQ(file_text("OLD.TXT"), "new 2\n");
    ASSERT_EQ(tool_write_library("OLD.TXT", 1), 1);
    EXPECT_EQ(file_text("OLD.TXT"), std::string("\x78\x00", 2));
}

TEST(ToolHelpers, AFailedWriteLeavesNoFileAndTheOldOneAsItWas) {
    // Operations of a new file: open, flush, fsync, close, directory sync.
    for (int fail = 1; fail <= 5; ++fail) {
        SCOPED_TRACE(fail);
        harness_fresh_dir();
        write_file("KEEP.TXT", "old");
        for (int force = 0; force <= 1; ++force) {
            const char* path = force ? "KEEP.TXT" : "NEW.TXT";
            testing::internal::CaptureStderr();
            lf_fail_operation(fail);
            int written = out_open(path, force);
            if (written) {
                out_text("text");
                written = out_close();
            }
            lf_fail_operation(0);
            const std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_EQ(written, 0);
            EXPECT_EQ(errors.rfind(std::string("tovrek-lib: ") + path + ": ", 0), 0u) << errors;
        }
        EXPECT_FALSE(fs::exists("NEW.TXT"));
        EXPECT_EQ(file_text("KEEP.TXT"), "old");
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(".")) entries += entry.is_regular_file();
        EXPECT_EQ(entries, 1) << "no temporary file is left";
    }
}

// Held back in blocks (as dump and export write), spans of every size, some
// larger than a block, reach the file in order; a write that fails on the
// way (the stream's first or second full buffer) still fails the output and
// leaves no file.
TEST(ToolHelpers, HeldTextReachesTheFileInOrderOrFailsWhole) {
    for (int fail : {0, 2, 3}) {
        SCOPED_TRACE(fail);
        harness_fresh_dir();
        std::string expected;
        testing::internal::CaptureStderr();
        lf_fail_operation(fail);
        ASSERT_EQ(out_open("NEW.TXT", 0), 1);
        out_hold();
        for (std::size_t size : {1u, 7u, 300u, 70000u, 1u, 600000u, 2u, 250000u, 9000u}) {
            std::string span(size, '\0');
            for (std::size_t k = 0; k < size; ++k) span[k] = static_cast<char>('a' + (expected.size() + k) % 26);
            out_bytes(span.data(), span.size());
            expected += span;
        }
        out_spaces(700);
        expected += std::string(700, ' ');
        int written = out_close();
        lf_fail_operation(0);
        const std::string errors = testing::internal::GetCapturedStderr();
        if (fail == 0) {
            EXPECT_EQ(written, 1) << errors;
            EXPECT_TRUE(file_text("NEW.TXT") == expected);
        } else {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(errors.rfind("tovrek-lib: NEW.TXT: ", 0), 0u) << errors;
            EXPECT_FALSE(fs::exists("NEW.TXT"));
        }
    }
}

TEST(ToolHelpers, PointNamesFromTheBottomLeft) {
    struct name_case {
        int pos;
        const char* name;
    };
    const name_case cases[] = {
        {120, "h8"}, {1, "a15"}, {15, "o15"}, {225, "a1"}, {239, "o1"}, {103, "g9"}, {88, "h10"}, {105, "i9"},
    };
    for (const name_case& c : cases) {
        char name[4];
        square_name(static_cast<std::uint8_t>(c.pos), name);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(parse_square(c.name), c.pos) << c.name;
    }
    for (const char* bad : {"", "h", "p8", "h0", "h16", "h08", "h8x", "8h", "h-1", "H 8"}) {
        EXPECT_EQ(parse_square(bad), 0) << bad;
    }
    EXPECT_EQ(parse_square("H8"), 120);
}

TEST(ToolHelpers, CommentsInUtf8) {
    harness_fresh_dir();
    tool_new_library();
    struct text_case {
        std::string display;   // code page 437, as the editor holds it
        const char* utf8;
    };
    const text_case cases[] = {
        {"Win", "Win"},
        {"\x84\x86\x8E\x8F\x94\x99", "äåÄÅöÖ"},
        {"B\x94rja h\x84r", "Börja här"},
        {"a\nb\x7F", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
    };
    for (const text_case& c : cases) {
        set_comment(1, c.display);
        char out[COMMENT_MAX * 3 + 1];
        EXPECT_EQ(comment_utf8(1, out, sizeof out), static_cast<int>(std::string(c.utf8).size()));
        EXPECT_STREQ(out, c.utf8);
    }
    char small[5];
    EXPECT_EQ(comment_utf8(1, small, sizeof small), 4);   // whole characters only
    EXPECT_STREQ(small, "a\xEF\xBF\xBD");
    release_comment(1, 1);
    char none[8] = "x";
    EXPECT_EQ(comment_utf8(1, none, sizeof none), 0);
    EXPECT_STREQ(none, "");
}

TEST(ToolHelpers, WalkVisitsInTheWritersOrderWithDepths) {
    harness_fresh_dir();
    write_file("W.DAT", worked_example);
    ASSERT_EQ(tool_load("W.DAT"), 1);
    static std::string seen;
    seen.clear();
    tool_walk([](std::uint32_t node, int depth) {
        char name[4];
        square_name(lib_pool[node].pos, name);
        seen += std::string(name) + "/" + std::to_string(depth) + (move_path[depth] == node ? " " : "! ");
    });
    EXPECT_EQ(seen, "h8/1 g9/2 h10/3 i9/2 ");
    EXPECT_EQ(the_index, 1);
    EXPECT_EQ(move_count, 1);
}
