// tovrek-lib info on the worked example, national letters, damaged, empty,
// over-full and missing files, one file or several at once: what it shows,
// what it reports as an error and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/state.h"
#include "platform/lib_file.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/tool_run.h"

namespace {

// The root and two replies, each answered by 199 replies, every reply with a
// comment of 70 characters: 400 comments, more than the 20000 bytes the
// comment area starts with hold, so it grows for them.
std::string too_many_comments() {
    file_bytes f;
    f.record(120, 0);
    for (int branch = 0; branch < 2; ++branch) {
        f.record(100 + branch, (branch == 0 ? FLAG_SIBLING : 0) | FLAG_COMMENT);
        f.comment(std::string(COMMENT_MAX, 'a'));
        for (int b = 0; b < 199; ++b) {
            f.record(square_at(b % 15 + 1, 1 + b / 15), (b < 198 ? FLAG_SIBLING : 0) | FLAG_LEAF | FLAG_COMMENT);
            f.comment(std::string(COMMENT_MAX, 'b'));
        }
    }
    return f.bytes;
}

std::string report(const char* first_line, const std::string& rest) {
    return std::string(first_line) + "\n  " + fixture_date + "\n" + rest;
}

const std::string counts_1_1 = "  No of comments : 1\n  No of marks    : 1\n";

}  // namespace

TEST(ToolInfo, FilesAndTheirExitStatus) {
    struct info_case {
        const char* what;
        std::vector<std::string> files;
        std::string out;
        std::string err;
        int status;
    };
    const std::string worked = "WORKED.DAT: moves 4, comments 1, marks 1, longest line 3, most replies 2\n"
                               "  distinct positions 3 (4 as played)\n" +
                               report("  Read 4 moves", counts_1_1);
    const std::string letters = "LETTERS.DAT: moves 4, comments 3, marks 2, longest line 3, most replies 2\n"
                                "  distinct positions 3 (4 as played)\n" +
                                report("  Read 4 moves", "  No of comments : 3\n  No of marks    : 2\n");
    const info_case cases[] = {
        {"the worked example", {"WORKED.DAT"}, worked, "", 0},
        {"two files", {"WORKED.DAT", "LETTERS.DAT"}, worked + letters, "", 0},
        {"cut off inside a record",
         {"CUT.DAT"},
         "CUT.DAT: moves 2, comments 0, marks 0, longest line 2, most replies 1\n"
         "  distinct positions 2 (2 as played)\n" +
             report("  Read 2 moves", "  No of comments : 0\n  No of marks    : 0\n  DAMAGED FILE: cut off\n"),
         "tovrek-lib: CUT.DAT: damaged: cut off\n",
         1},
        {"a record off the board, skipped as damage and not as lack of space",
         {"SQUARE.DAT"},
         "SQUARE.DAT: moves 2, comments 0, marks 0, longest line 2, most replies 1\n"
         "  distinct positions 2 (2 as played)\n" +
             report("  Added 2 of 3 moves",
                    "  No of comments : 0\n  No of marks    : 0\n  DAMAGED: Skipped 1 moves\n"),
         "tovrek-lib: SQUARE.DAT: damaged: bad square, 1 moves skipped\n",
         1},
        {"a sibling flag on the first move: the move behind it stands beside the root",
         {"BESIDE.DAT"},
         "BESIDE.DAT: moves 1, comments 0, marks 0, longest line 1, most replies 0\n"
         "  distinct positions 1 (1 as played)\n" +
             report("  Added 1 of 2 moves",
                    "  No of comments : 0\n  No of marks    : 0\n  DAMAGED: Skipped 1 moves\n"),
         "tovrek-lib: BESIDE.DAT: damaged: beside first move, 1 moves skipped\n",
         1},
        {"one square twice among the replies of the root: the second record's comment is lost",
         {"TWICE.DAT"},
         "TWICE.DAT: moves 2, comments 0, marks 0, longest line 2, most replies 1\n"
         "  distinct positions 2 (2 as played)\n" +
             report("  Added 2 of 3 moves",
                    "  No of comments : 0\n  No of marks    : 0\n  DAMAGED FILE: square twice\n"),
         "tovrek-lib: TWICE.DAT: damaged: square twice\n",
         1},
        {"a move on a square its line holds and a first move off the centre: kept, said, and whole",
         {"RULES.DAT"},
         "RULES.DAT: moves 3, comments 0, marks 0, longest line 3, most replies 1\n"
         "  distinct positions 3 (3 as played)\n" +
             report("  Read 3 moves",
                    "  No of comments : 0\n  No of marks    : 0\n"
                    "  1 moves on a square their line already holds\n  first move not on the centre\n"),
         "",
         0},
        // The last move of each of three lines stands on a square of its
        // line; the one below the third reply does not: the square it takes
        // was left with the line of the first reply.
        {"moves on a square their line holds, along lines that branch",
         {"BRANCHES.DAT"},
         "BRANCHES.DAT: moves 9, comments 0, marks 0, longest line 4, most replies 2\n"
         "  distinct positions 9 (9 as played)\n" +
             report("  Read 9 moves",
                    "  No of comments : 0\n  No of marks    : 0\n"
                    "  3 moves on a square their line already holds\n"),
         "",
         0},
        {"empty",
         {"EMPTY.DAT"},
         "EMPTY.DAT: moves 0, comments 0, marks 0, longest line 0, most replies 0\n"
         "  distinct positions 0 (0 as played)\n" +
             report("  Read 0 moves", "  No of comments : 0\n  No of marks    : 0\n"),
         "tovrek-lib: EMPTY.DAT: empty: no moves\n",
         1},
        // Its lines play one square 200 times over, and NOTES.DAT's replies
        // stand on their parent's square four times: info says so.
        {"more moves than the editor's pool holds at first: all of them",
         {"MOVES.DAT"},
         "MOVES.DAT: moves 8041, comments 0, marks 0, longest line 202, most replies 40\n"
         "  distinct positions 8006 (8041 as played)\n" +
             report("  Read 8041 moves", "  No of comments : 0\n  No of marks    : 0\n"
                                         "  7960 moves on a square their line already holds\n"),
         "",
         0},
        {"more comments than its comment area holds at first: all of them",
         {"NOTES.DAT"},
         "NOTES.DAT: moves 401, comments 400, marks 0, longest line 3, most replies 199\n"
         "  distinct positions 401 (401 as played)\n" +
             report("  Read 401 moves", "  No of comments : 400\n  No of marks    : 0\n"
                                        "  4 moves on a square their line already holds\n"),
         "",
         0},
        {"a missing file among good ones",
         {"WORKED.DAT", "NONE.DAT", "LETTERS.DAT"},
         worked + letters,
         "tovrek-lib: NONE.DAT: open failed: No such file or directory\n",
         1},
    };
    harness_fresh_dir();
    for (const char* name : {"WORKED.DAT", "LETTERS.DAT", "CUT.DAT", "EMPTY.DAT"}) copy_fixture(name);
    write_dated("MOVES.DAT", too_many_moves());
    write_dated("NOTES.DAT", too_many_comments());
    file_bytes off_board;
    off_board.record(120, 0);
    off_board.record(103, FLAG_SIBLING | FLAG_LEAF);
    off_board.record(0, FLAG_LEAF);
    write_dated("SQUARE.DAT", off_board.bytes);
    write_dated("BESIDE.DAT", std::string("\x78\xc0\x67\x40", 4));
    file_bytes twice;
    twice.record(120, 0);
    twice.record(103, FLAG_SIBLING | FLAG_LEAF);
    twice.record(103, FLAG_LEAF | FLAG_COMMENT);
    twice.comment("Lost");
    write_dated("TWICE.DAT", twice.bytes);
    write_dated("BRANCHES.DAT", std::string("\x78\x00\x67\x80\x58\x80\x67\x40\x59\x00\x67\x40\x68\x00\x67\x00"
                                            "\x78\x40",
                                            18));
    write_dated("RULES.DAT", std::string("\x55\x00\x03\x00\x03\x40", 6));
    for (const info_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"info"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const tool_result r = run_tool(args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(library_check(), "");
    }
}

// A disk that fails a read in the middle of the file: what came before is
// shown, the failure is the damage, and the file is not whole. The editor's
// message rows say the same (test_reader).
TEST(ToolInfo, ReadErrorMidFileIsDamage) {
    harness_fresh_dir();
    write_dated("BIG.DAT", too_many_moves());
    lf_fail_reads_after(4096);
    const tool_result r = run_tool({"info", "BIG.DAT"});
    lf_fail_reads_after(0);
    EXPECT_EQ(r.out, "BIG.DAT: moves 2048, comments 0, marks 0, longest line 202, most replies 11\n"
                     "  distinct positions 2042 (2048 as played)\n" +
                         report("  Read 2048 moves", "  No of comments : 0\n  No of marks    : 0\n"
                                                     "  DAMAGED FILE: read error\n"
                                                     "  2025 moves on a square their line already holds\n"));
    EXPECT_EQ(r.err, "tovrek-lib: BIG.DAT: damaged: read error (read failed: Input/output error)\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ToolInfo, UsageErrors) {
    struct usage_case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const usage_case cases[] = {
        {{"info"}, "tovrek-lib: info: no file given\nTry 'tovrek-lib info --help'.\n", 2},
        {{"info", "--all", "WORKED.DAT"}, "tovrek-lib: info: unknown option '--all'\nTry 'tovrek-lib info --help'.\n", 2},
        {{"info", "WORKED.DAT", "--help"}, "", 0},
    };
    harness_fresh_dir();
    copy_fixture("WORKED.DAT");
    for (const usage_case& c : cases) {
        const tool_result r = run_tool(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.rfind("Usage: tovrek-lib info FILE...\n", 0) == 0, c.status == 0) << r.out;
    }
}
