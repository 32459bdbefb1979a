// The results of game records as --result writes them: one form for SGF and
// .psq ("B+", "W+", "Draw" or "?", then black - white), engine names without
// their manager's prefix and extension, and none for a game cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/tool_run.h"

namespace {

// The comment dump shows on the line's last move, or "" without one.
std::string last_comment(const std::string& dump) {
    std::size_t end = dump.rfind('\n', dump.size() - 2);
    std::string last = dump.substr(end + 1);
    last.pop_back();
    std::size_t blank = last.find(' ', last.find_first_not_of(' '));
    return blank == std::string::npos ? "" : last.substr(blank + 1);
}

std::string psq(const std::string& trailer) {
    return "Piskvorky 15x15, 11:11, 0\n8,8,0\n9,9,0\n9,8,0\n" + trailer;
}

}  // namespace

TEST(ToolResults, OneFormFromEveryRecord) {
    struct result_case {
        const char* file;
        std::string text;
        const char* comment;
    };
    const result_case cases[] = {
        {"a.sgf", "(;GM[4]SZ[15]PB[Anna Berg]PW[Carl]RE[B+R];B[hh];W[ii])", "B+ Anna Berg - Carl"},
        {"a.sgf", "(;GM[4]SZ[15]PB[a]PW[b]RE[W+3.5];B[hh];W[ii])", "W+ a - b"},
        {"a.sgf", "(;GM[4]SZ[15]PB[a]PW[b]RE[0];B[hh];W[ii])", "Draw a - b"},
        {"a.sgf", "(;GM[4]SZ[15]PB[a]PW[b]RE[Draw];B[hh];W[ii])", "Draw a - b"},
        {"a.sgf", "(;GM[4]SZ[15]PB[a]PW[b]RE[Void];B[hh];W[ii])", "? a - b"},
        {"a.sgf", "(;GM[4]SZ[15]PB[a]PW[b];B[hh];W[ii])", "? a - b"},
        {"a.sgf", "(;GM[4]SZ[15]RE[B+];B[hh];W[ii])", "B+"},
        {"a.sgf", "(;GM[4]SZ[15]PW[pbrain-yixin.exe]RE[W+];B[hh];W[ii])", "W+ ? - yixin"},
        // The last line after a .psq's moves: 0 a draw, any other number a
        // win by the last move's player (here black, the third move).
        {"a.psq", psq("pbrain-hewer.exe\npbrain-pela.exe\n-1\n"), "B+ hewer - pela"},
        {"a.psq", psq("RENJUSOLVER.R.zip\nYIXIN18.zip\n2,Renju\n"), "B+ RENJUSOLVER.R - YIXIN18"},
        {"a.psq", psq("C:\\gomocup\\pbrain-a.zip\n/home/x/b\n0\n"), "Draw a - b"},
        {"a.psq", psq("one\ntwo\nfreestyle\n"), "? one - two"},
        {"a.psq", psq("-1\n"), "B+"},
    };
    for (const result_case& c : cases) {
        SCOPED_TRACE(c.text);
        harness_fresh_dir();
        write_dated(c.file, c.text);
        const tool_result r = run_tool({"games", c.file, "--result", "-o", "OUT.DAT"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(last_comment(run_tool({"dump", "OUT.DAT"}).out), c.comment);
    }
}

// A game whose stones leave the board with --shift, or that plays on an
// occupied point, ends elsewhere than its record: its result would stand on
// a move where the game did not end.
TEST(ToolResults, AGameCutShortTakesNoResult) {
    const char* cases[] = {
        "Piskvorky 20x20, 11:11, 0\n10,10,0\n11,11,0\n19,19,0\n12,12,0\na\nb\n-1\n",
        "Piskvorky 15x15, 11:11, 0\n8,8,0\n9,9,0\n8,8,0\n10,10,0\na\nb\n-1\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        harness_fresh_dir();
        write_dated("cut.psq", text);
        const tool_result r = run_tool({"games", "cut.psq", "--shift", "--result", "-o", "OUT.DAT"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("tovrek-lib: cut.psq: results left out: the game's line was cut short: 1\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("results and players written"), std::string::npos) << r.err;
        EXPECT_EQ(run_tool({"dump", "OUT.DAT"}).out.find(" -"), std::string::npos);
    }
}

TEST(ToolResults, OnePlayersGamesOnly) {
    harness_fresh_dir();
    write_dated("a.sgf", "(;GM[4]SZ[15]PB[Anna Berg]PW[Carl]RE[B+];B[hh];W[ii])");
    write_dated("b.sgf", "(;GM[4]SZ[15]PB[Carl]PW[Anna Berg]RE[W+];B[hh];W[gi])");
    write_dated("c.psq", psq("C:\\gomocup\\pbrain-hewer.exe\npbrain-pela.exe\n0\n"));
    struct player_case {
        std::vector<std::string> options;
        const char* replies;   // the centre's replies in the library
        const char* left_out;
    };
    const player_case cases[] = {
        {{"--player", "berg"}, "g7 i7", "1"},
        {{"--player", "ANNA BERG", "--as", "black"}, "i7", "2"},
        {{"--player", "anna", "--as", "white"}, "g7", "2"},
        {{"--player", "hewer"}, "i7", "2"},
        {{"--player", "pela", "--as", "black"}, "", "3"},
    };
    for (const player_case& c : cases) {
        std::vector<std::string> args = {"games", "a.sgf", "b.sgf", "c.psq", "--result", "-o", "OUT.DAT"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::remove("OUT.DAT");
        const tool_result r = run_tool(args);
        SCOPED_TRACE(c.options[1]);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string left_out = std::string("tovrek-lib: games of other players left out: ") + c.left_out + "\n";
        ASSERT_GE(r.err.size(), left_out.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - left_out.size()), left_out);
        std::string replies;
        for (const std::string& line : {run_tool({"dump", "OUT.DAT"}).out}) {
            std::size_t at = 0;
            for (std::size_t next; (next = line.find("\n  ", at)) != std::string::npos; at = next + 1) {
                std::string move = line.substr(next + 3, line.find_first_of(" \n", next + 3) - next - 3);
                if (line[next + 3] != ' ') replies += (replies.empty() ? "" : " ") + move;
            }
        }
        EXPECT_EQ(replies, c.replies);
    }
    EXPECT_EQ(run_tool({"games", "a.sgf", "--as", "black", "-o", "NEW.DAT"}).status, 2);
}

// --fold with --into turns each game to where the library holds the longest
// part of it; a game the library knows no move of beyond the centre, and a
// choice among equally long ones, go by the canonical rule as with -o.
TEST(ToolResults, FoldedIntoTheLibrarysOwnOrientation) {
    struct fold_case {
        const char* library;   // SGF of the user's library
        const char* game;      // the .psq's moves
        const char* dump;      // the library after games --fold --into
        int joined;
    };
    const fold_case cases[] = {
        // h8 i9 j10 as the user has it; the game is that line mirrored, one longer.
        {"(;GM[4]SZ[15];B[hh];W[ig];B[jf])", "8,8,0\n7,7,0\n6,6,0\n5,5,0\n",
         "h8\n  i9\n    j10\n      k11\n", 1},
        // Nothing of the game beyond the centre: canonical (g9 f10 e11).
        {"(;GM[4]SZ[15];B[hh];W[hg])", "8,8,0\n7,7,0\n6,6,0\n5,5,0\n",
         "h8\n  g9\n    f10\n      e11\n  h9\n", 0},
        // i9 and g7 both hold the game's second move; the canonical rule
        // takes the first of them in its order, the one nearer the top.
        {"(;GM[4]SZ[15];B[hh](;W[ig])(;W[gi]))", "8,8,0\n7,7,0\n6,6,0\n5,5,0\n",
         "h8\n  i9\n    j10\n      k11\n  g7\n", 1},
    };
    for (const fold_case& c : cases) {
        SCOPED_TRACE(c.library);
        harness_fresh_dir();
        write_dated("mine.sgf", c.library);
        ASSERT_EQ(run_tool({"import", "mine.sgf", "-o", "MINE.DAT"}).status, 0);
        write_dated("g.psq", std::string("Piskvorky 15x15, 11:11, 0\n") + c.game);
        const tool_result r = run_tool({"games", "g.psq", "--fold", "--into", "MINE.DAT"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.joined ? "tovrek-lib: g.psq: games turned to join a line the library holds: 1\n" : "");
        EXPECT_EQ(run_tool({"dump", "MINE.DAT"}).out, c.dump);
    }
}

// A small archive with known results, a shared opening and the players in
// both colours: games --result, then tree at the root and along a line, for
// everyone and for one player in one colour. g3 ends on a move g2 went
// through, which takes g3's result all the same.
TEST(ToolResults, AnArchiveBecomesATreeWithItsResults) {
    harness_fresh_dir();
    write_dated("g1.psq", "Piskvorky 15x15, 11:11, 0\n8,8,0\n9,7,0\n10,6,0\n11,5,0\nanna.exe\nbert.exe\n1\n");
    write_dated("g2.psq", "Piskvorky 15x15, 11:11, 0\n8,8,0\n9,7,0\n9,6,0\n9,5,0\nbert.exe\nanna.exe\n1\n");
    write_dated("g3.sgf", "(;GM[4]SZ[15]PB[anna]PW[carl]RE[B+R];B[hh];W[ig];B[if])");
    write_dated("g4.sgf", "(;GM[4]SZ[15]PB[carl]PW[anna]RE[0];B[hh];W[gg])");
    const tool_result games = run_tool({"games", "g1.psq", "g2.psq", "g3.sgf", "g4.sgf", "--result", "-o", "ARCH.DAT"});
    ASSERT_EQ(games.status, 0) << games.err;
    EXPECT_EQ(run_tool({"tree", "ARCH.DAT"}).out,
              "move   games  black  white  draws   score\n"
              "i9         3      1      2      0   33.3%\n"
              "g9         1      0      0      1   50.0%\n"
              "total      4      1      2      1   37.5%\n");
    EXPECT_EQ(run_tool({"tree", "ARCH.DAT", "--line", "h8,i9"}).out,
              "move   games  black  white  draws   score\n"
              "i10        2      1      1      0   50.0%\n"
              "j10        1      0      1      0    0.0%\n"
              "total      3      1      2      0   33.3%\n");
    EXPECT_EQ(run_tool({"tree", "ARCH.DAT", "--player", "anna", "--as", "white"}).out,
              "move   games  black  white  draws   score\n"
              "g9         1      0      0      1   50.0%\n"
              "i9         1      0      1      0    0.0%\n"
              "total      2      0      1      1   25.0%\n");
}
