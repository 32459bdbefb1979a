// tovrek-lib positions on a small library with move orders, a mirrored line
// and a turned one: what it lists as played and with --fold, and its errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "state/state.h"
#include "library/line.h"
#include "library/positions.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/library_shapes.h"
#include "support/tool_run.h"
#include "tool/tool.h"

namespace {

// h8 g9 i9 h10 and h8 h10 i9 g9 are one position; h8 i9 g9 h10 is it
// mirrored; h8 j8 is h8 h10 turned a quarter.
void write_fixture(const char* path) {
    // Starts from the root h8 alone. The four lines share nothing but that root, so the library
    // ends with 1 + 3 + 3 + 3 + 1 = 11 moves.
    tool_new_library();
    // The first list names its type because a braced list has none of its own; the others take
    // theirs from it.
    for (std::vector<const char*> line : {std::vector<const char*>{"g9", "i9", "h10"},
                                          {"h10", "i9", "g9"},
                                          {"i9", "g9", "h10"},
                                          {"j8"}}) {
        // Without going back to the root, each line would be added below the end of the one
        // before.
        stand_at_root();
        for (const char* name : line) add_or_go(parse_square(name));
    }
    // Force is on, so a file of that name is replaced. A failed ASSERT leaves this helper but not
    // the test that called it.
    ASSERT_EQ(tool_write_library(path, 1), 1);
}

TEST(ToolPositions, AsPlayedAndFolded) {
    harness_fresh_dir();
    write_fixture("TRANS.DAT");
    const tool_result plain = run_tool({"positions", "TRANS.DAT"});
    EXPECT_EQ(plain.out,
              "4 stones\n"
              "  h8 h10 i9 g9\n"
              "  h8 g9 i9 h10\n");
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 0);
    const tool_result folded = run_tool({"positions", "--fold", "TRANS.DAT"});
    EXPECT_EQ(folded.out,
              "2 stones\n"
              "  h8 h10 (as played)\n"
              "  h8 j8 (turned 90)\n"
              "\n"
              "4 stones\n"
              "  h8 h10 i9 g9 (as played)\n"
              "  h8 g9 i9 h10 (as played)\n"
              "  h8 i9 g9 h10 (mirrored left-right)\n"
              "\n"
              "2 stones\n"
              "  h8 g9 (as played)\n"
              "  h8 i9 (turned 90)\n"
              "\n"
              "3 stones\n"
              "  h8 g9 i9 (as played)\n"
              "  h8 i9 g9 (mirrored left-right)\n");
    EXPECT_EQ(folded.status, 0);
    const tool_result info = run_tool({"info", "TRANS.DAT"});
    EXPECT_NE(info.out.find("\n  distinct positions 6 (10 as played)\n"), std::string::npos) << info.out;
    EXPECT_EQ(library_check(), "");
    // Every position given one key: the stones alone tell them apart.
    lib_positions.key_mask = 0;
    EXPECT_EQ(run_tool({"positions", "TRANS.DAT"}).out, plain.out);
    EXPECT_EQ(run_tool({"positions", "--fold", "TRANS.DAT"}).out, folded.out);
    EXPECT_EQ(run_tool({"info", "TRANS.DAT"}).out, info.out);
    lib_positions.key_mask = ~std::uint64_t{0};
}

TEST(ToolPositions, OneLineEachListsNothing) {
    harness_fresh_dir();
    copy_fixture("LETTERS.DAT");
    // h8 g9 and h8 i9 are mirror images in this file, but without --fold that does not count, and
    // an empty list is no error.
    const tool_result r = run_tool({"positions", "LETTERS.DAT"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ToolPositions, Errors) {
    struct error_case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    const error_case cases[] = {
        {{"positions"}, "", "tovrek-lib: positions: no file given\nTry 'tovrek-lib positions --help'.\n", 2},
        {{"positions", "TRANS.DAT", "CUT.DAT"}, "",
         "tovrek-lib: positions: one file at a time\nTry 'tovrek-lib positions --help'.\n", 2},
        {{"positions", "--all", "TRANS.DAT"}, "",
         "tovrek-lib: positions: unknown option '--all'\nTry 'tovrek-lib positions --help'.\n", 2},
        {{"positions", "NONE.DAT"}, "", "tovrek-lib: NONE.DAT: open failed: No such file or directory\n", 1},
        {{"positions", "CUT.DAT"}, "", "tovrek-lib: CUT.DAT: damaged: cut off\n", 1},
        {{"positions", "EMPTY.DAT"}, "", "tovrek-lib: EMPTY.DAT: empty: no moves\n", 1},
        {{"positions", "TRANS.DAT", "-o", "TRANS.DAT"}, "", "tovrek-lib: TRANS.DAT: is also an input; nothing written\n", 1},
    };
    harness_fresh_dir();
    write_fixture("TRANS.DAT");
    copy_fixture("CUT.DAT");
    copy_fixture("EMPTY.DAT");
    for (const error_case& c : cases) {
        const tool_result r = run_tool(c.args);
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_EQ(r.status, c.status) << c.args.back();
    }
    const tool_result help = run_tool({"positions", "--help"});
    EXPECT_EQ(help.out.rfind("Usage: tovrek-lib positions FILE [--fold]", 0), 0u) << help.out;
    EXPECT_EQ(help.status, 0);
}

// Without the memory for the position index the tool says so and fails: it
// never lists nothing, or counts no positions, as if there were none. Under
// every limit tried the answer is the whole one or a failure; the limits are
// halved down to the edge below which the tool fails, where the index is what
// no longer fits. (An address-sanitized program cannot start under a limit.)
#ifndef __SANITIZE_ADDRESS__
// The real tool, as a shell starts it, under an address-space limit of kib
// KiB (0: none).
tool_result run_limited(long kib, const std::string& args) {
    const std::string limit = kib == 0 ? "unlimited" : std::to_string(kib);
    const std::string command =
        "ulimit -v " + limit + "; " TOVREK_LIB " " + args + " >limited.out 2>limited.err </dev/null";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, file_text("limited.out"), file_text("limited.err")};
}

TEST(ToolPositions, WithoutMemoryForTheIndexSaysSo) {
    harness_fresh_dir();
    ASSERT_EQ(build_shape(SHAPE_RANDOM, 500000, 23), "");
    // Two orders of the same moves, so that there is something to list.
    arena_grow(lib_size + 8, info_size);
    for (std::vector<const char*> line : {std::vector<const char*>{"a1", "o15", "a15", "o1"}, {"a15", "o15", "a1", "o1"}}) {
        stand_at_root();
        for (const char* name : line) add_or_go(parse_square(name));
    }
    ASSERT_EQ(tool_write_library("BIG.DAT", 1), 1);
    struct memory_case {
        const char* args;
        const char* reason;
    };
    for (const memory_case& c : {memory_case{"positions BIG.DAT", "not enough memory to find its positions"},
                                 memory_case{"info BIG.DAT", "not enough memory to count its positions"}}) {
        const tool_result whole = run_limited(0, c.args);
        ASSERT_EQ(whole.status, 0) << c.args << whole.err;
        ASSERT_NE(whole.out, "") << c.args;
        long fails = 4096;
        long works = 16L << 20;
        ASSERT_NE(run_limited(fails, c.args).status, 0) << c.args;
        ASSERT_EQ(run_limited(works, c.args).out, whole.out) << c.args;
        tool_result at_edge{};
        while (works - fails > 64) {
            long mid = fails + (works - fails) / 2;
            tool_result r = run_limited(mid, c.args);
            if (r.status != 0) {
                fails = mid;
                at_edge = r;
                continue;
            }
            EXPECT_EQ(r.out, whole.out) << c.args << " under " << mid << " KiB";
            EXPECT_EQ(r.err, "") << c.args << " under " << mid << " KiB";
            works = mid;
        }
        EXPECT_EQ(at_edge.status, 1) << c.args << " under " << fails << " KiB";
        EXPECT_EQ(at_edge.err, std::string("tovrek-lib: BIG.DAT: ") + c.reason + "\n")
            << c.args << " under " << fails << " KiB";
        // info leaves out the line it could not count, and nothing else.
        std::string without_count = whole.out;
        std::size_t count_line = without_count.find("  distinct positions ");
        if (count_line != std::string::npos)
            without_count.erase(count_line, without_count.find('\n', count_line) + 1 - count_line);
        EXPECT_EQ(at_edge.out, c.args[0] == 'i' ? without_count : "") << c.args;
    }
}
#endif

}  // namespace
