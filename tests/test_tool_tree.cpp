// tovrek-lib tree: the games and results through each reply of a position,
// from the result comments of game records, and the reading of those
// comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/geometry.h"
#include "state/state.h"
#include "comments/results.h"
#include "library/line.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/tool_run.h"
#include "tool/tool.h"

namespace {

// Five games of three openings, as games --result leaves them: h8 i9 j10
// won by black, then played on once without a result; h8 i9 i10 won by
// white; h8 g7 g9 drawn; h8 g7 f6 with a comment that is no result.
void write_archive(const char* path) {
    tool_new_library();
    struct game {
        std::vector<const char*> moves;
        const char* comment;
    };
    const game games[] = {
        {{"i9", "j10"}, "B+ Anna Berg - Carl Dahl"},
        {{"i9", "j10", "k5"}, nullptr},
        {{"i9", "i10"}, "W+ Carl Dahl - Anna Berg"},
        {{"g7", "g9"}, "Draw anna - Bob"},
        {{"g7", "f6"}, "Bad move"},
    };
    for (const game& g : games) {
        stand_at_root();
        for (const char* name : g.moves) add_or_go(parse_square(name));
        if (g.comment != nullptr) set_comment(the_index, g.comment);
    }
    ASSERT_EQ(tool_write_library(path, 1), 1);
}

}  // namespace

TEST(ToolTree, RepliesWithTheirGamesMostPlayedFirst) {
    harness_fresh_dir();
    write_archive("ARCHIVE.DAT");
    const tool_result root = run_tool({"tree", "ARCHIVE.DAT"});
    EXPECT_EQ(root.out,
              "move   games  black  white  draws   score\n"
              "i9         3      1      1      0   50.0%\n"
              "g7         2      0      0      1   50.0%\n"
              "total      5      1      1      1   50.0%\n");
    EXPECT_EQ(root.err, "");
    EXPECT_EQ(root.status, 0);
    const tool_result line = run_tool({"tree", "ARCHIVE.DAT", "--line", "h8,i9"});
    EXPECT_EQ(line.out,
              "move   games  black  white  draws   score\n"
              "j10        2      1      0      0  100.0%\n"
              "i10        1      0      1      0    0.0%\n"
              "total      3      1      1      0   50.0%\n");
    const tool_result leaf = run_tool({"tree", "ARCHIVE.DAT", "--line", "h8,i9,j10,k5"});
    EXPECT_EQ(leaf.out,
              "move   games  black  white  draws   score\n"
              "total      0      0      0      0       -\n");
}

TEST(ToolTree, OnePlayersGames) {
    harness_fresh_dir();
    write_archive("ARCHIVE.DAT");
    struct player_case {
        std::vector<std::string> options;
        const char* total;   // the total row
    };
    const player_case cases[] = {
        {{"--player", "anna"}, "total      3      1      1      1   50.0%\n"},
        {{"--player", "ANNA BERG"}, "total      2      1      1      0   50.0%\n"},
        {{"--player", "berg", "--as", "white"}, "total      1      0      1      0    0.0%\n"},
        {{"--player", "bob", "--as", "white"}, "total      1      0      0      1   50.0%\n"},
        {{"--player", "bob", "--as", "black"}, "total      0      0      0      0       -\n"},
        {{"--player", "ann"}, "total      0      0      0      0       -\n"},
        {{"--player", "Bad"}, "total      0      0      0      0       -\n"},
    };
    for (const player_case& c : cases) {
        std::vector<std::string> args = {"tree", "ARCHIVE.DAT"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tool_result r = run_tool(args);
        EXPECT_EQ(r.status, 0) << c.options[1];
        std::size_t at = r.out.find("total");
        ASSERT_NE(at, std::string::npos) << c.options[1];
        EXPECT_EQ(r.out.substr(at), c.total) << c.options[1];
    }
}

TEST(ToolTree, Errors) {
    harness_fresh_dir();
    write_archive("ARCHIVE.DAT");
    const tool_result missing = run_tool({"tree", "ARCHIVE.DAT", "--line", "h8,i9,a1"});
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "tovrek-lib: ARCHIVE.DAT: a1 (move 3 of the line) is not in the library\n");
    EXPECT_EQ(missing.status, 1);
    for (std::vector<std::string> args : {std::vector<std::string>{"tree", "ARCHIVE.DAT", "--as", "black"},
                                          {"tree", "ARCHIVE.DAT", "--player", "x", "--as", "red"},
                                          {"tree", "ARCHIVE.DAT", "--line", "h8,z1"}}) {
        const tool_result r = run_tool(args);
        EXPECT_EQ(r.status, 2) << args[2];
        EXPECT_EQ(r.out, "") << args[2];
        EXPECT_NE(r.err.find("Try 'tovrek-lib tree --help'"), std::string::npos) << r.err;
    }
}

TEST(Results, TheResultAtTheStartOfAComment) {
    struct result_case {
        const char* comment;
        int result;
    };
    const result_case cases[] = {
        {"B+", RESULT_BLACK},       {"B+ a - b", RESULT_BLACK}, {"W+", RESULT_WHITE},
        {"W+ x", RESULT_WHITE},     {"Draw", RESULT_DRAW},      {"Draw a - b", RESULT_DRAW},
        {"?", RESULT_UNKNOWN},      {"? a - b", RESULT_UNKNOWN}, {"B+x", RESULT_NONE},
        {"b+", RESULT_NONE},        {"Drawn", RESULT_NONE},     {"Dra", RESULT_NONE},
        {"?!", RESULT_NONE},        {"B", RESULT_NONE},         {" B+", RESULT_NONE},
    };
    harness_fresh_dir();
    for (const result_case& c : cases) {
        tool_new_library();
        stand_at_root();
        set_comment(1, c.comment);
        EXPECT_EQ(comment_result(1), c.result) << c.comment;
    }
    tool_new_library();
    EXPECT_EQ(comment_result(1), RESULT_NONE);
}
