// tovrek-lib judge and vcf: their lines for positions given as a line of
// moves or set up freely, under each rule; the errors of a position (one
// line, exit 2); and vcf --all over a library, whose marked copy agrees
// position by position with the search of each line alone and is the same
// whatever the number of threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/tool_run.h"

namespace {

struct run_case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

void run_cases(const run_case* cases, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const run_case& c = cases[k];
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const tool_result r = run_tool(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace

TEST(ToolJudge, WinnerAndForbiddenPoints) {
    const run_case cases[] = {
        {{"judge", "--line", "h8,a1,i8,a2,j8,a3,k8,a4,l8"}, "winner: black\nforbidden:\n", "", 0},
        {{"judge", "--line", "h8,a1,i8,a2,j8,a3,k8,a4"}, "winner: none\nforbidden:\n", "", 0},
        {{"judge", "--line", "h8,h9,i8,i9,j8,j9,k8,k9,a1,l9"}, "winner: white\nforbidden:\n", "", 0},
        // Six: a five in freestyle, nothing in standard, a foul in renju.
        {{"judge", "--black", "c8,d8,e8,f8,g8,h8", "--white", "c9,d9,e9,f9,g9", "--last", "h8"},
         "winner: black\nforbidden:\n", "", 0},
        {{"judge", "--rule", "standard", "--black", "c8,d8,e8,f8,g8,h8", "--white", "c9,d9,e9,f9,g9", "--last", "h8"},
         "winner: none\nforbidden:\n", "", 0},
        {{"judge", "--rule", "renju", "--black", "c8,d8,e8,f8,g8,h8", "--white", "c9,d9,e9,f9,g9", "--last", "h8"},
         "winner: white\nforbidden:\nb8 overline\ni8 overline\n", "", 0},
        {{"judge", "--rule", "none", "--black", "c8,d8,e8,f8,g8,h8", "--white", "c9,d9,e9,f9,g9", "--last", "h8"},
         "winner: none\nforbidden:\n", "", 0},
        // A double-three as the last move loses under renju.
        {{"judge", "--rule", "renju", "--line", "i8,a1,j8,a2,h9,a3,h10,a4,h8"}, "winner: white\nforbidden:\n", "", 0},
        {{"judge", "--line", "i8,a1,j8,a2,h9,a3,h10,a4,h8"}, "winner: none\nforbidden:\n", "", 0},
        // The points, by column then row, each with its kind.
        {{"judge", "--rule", "renju", "--black", "f8,g8,h8,j8,k8,l10,l11,m9,n9,c3,c4,c5,c7,c8", "--white",
          "a1,a3,a5,a7,o1,o3,o5,o7,n1,n3,n5,n7,m1,m3"},
         "winner: none\nforbidden:\nc6 overline\ni8 overline\nk9 double-three\nl9 double-three\n", "", 0},
        // The side to move does not matter for the points black may not play.
        {{"judge", "--rule", "renju", "--black", "f8,g8,h8,j8,k8", "--white", "a1,a2,a3,a4,o1", "--side", "white"},
         "winner: none\nforbidden:\ni8 overline\n", "", 0},
        // Without --last a five on the board wins; of both sides, neither.
        {{"judge", "--black", "a1,a2,a3,a4,a5", "--white", "c1,c2,c3,c4"}, "winner: black\nforbidden:\n", "", 0},
        {{"judge", "--black", "a1,a2,a3,a4,a5", "--white", "c1,c2,c3,c4,c5", "--side", "black"},
         "winner: none\nforbidden:\n", "", 0},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ToolJudge, PositionErrorsAreOneLine) {
    const run_case cases[] = {
        {{"judge", "--line", "h8,z9"}, "", "tovrek-lib: judge: --line: 'z9' is off the board\n", 2},
        {{"judge", "--line", "h8,p1"}, "", "tovrek-lib: judge: --line: 'p1' is off the board\n", 2},
        {{"judge", "--line", "h8,a16"}, "", "tovrek-lib: judge: --line: 'a16' is off the board\n", 2},
        {{"judge", "--line", "h8,a0"}, "", "tovrek-lib: judge: --line: 'a0' is off the board\n", 2},
        {{"judge", "--line", "h8,,i9"}, "", "tovrek-lib: judge: --line: '' is no point (a to o, then 1 to 15: h8)\n", 2},
        {{"judge", "--line", "h8 i9"}, "", "tovrek-lib: judge: --line: 'h8 i9' is no point (a to o, then 1 to 15: h8)\n", 2},
        {{"judge", "--line", "h08"}, "", "tovrek-lib: judge: --line: 'h08' is no point (a to o, then 1 to 15: h8)\n", 2},
        {{"judge", "--line", "h8,i9,h8"}, "", "tovrek-lib: judge: --line: h8 is occupied\n", 2},
        {{"judge", "--black", "h8", "--white", "h8"}, "", "tovrek-lib: judge: --white: h8 is occupied\n", 2},
        {{"judge", "--black", "h8,x\033"}, "", "tovrek-lib: judge: --black: 'x\\033' is no point (a to o, then 1 to 15: h8)\n", 2},
        {{"judge", "--black", "h8", "--last", "i9"}, "", "tovrek-lib: judge: --last: i9 holds no stone\n", 2},
        {{"judge", "--black", "h8", "--last", "h8,i9"}, "", "tovrek-lib: judge: --last names one point\n", 2},
        {{"judge", "--black", "h8", "--side", "red"}, "", "tovrek-lib: judge: --side: 'red' is neither black nor white\n", 2},
        {{"judge", "--black", "h8,i8,j8"}, "",
         "tovrek-lib: judge: the side to move is not clear from the stones: give --side black or white\n", 2},
        {{"judge"}, "", "tovrek-lib: judge: no position given (--line, or --black and --white)\n", 2},
        {{"judge", "--line", "h8", "--white", "i9"}, "",
         "tovrek-lib: judge: --line gives the whole position: no --black, --white, --side or --last with it\n", 2},
        {{"judge", "--rule", "gomoku", "--line", "h8"}, "",
         "tovrek-lib: judge: no rule 'gomoku' (freestyle, standard, renju or none)\nTry 'tovrek-lib judge --help'.\n", 2},
        {{"judge", "X.DAT", "--line", "h8"}, "",
         "tovrek-lib: judge: no file is judged: give the position with --line or --black\n"
         "Try 'tovrek-lib judge --help'.\n",
         2},
        {{"vcf", "--line", "h8,o16"}, "", "tovrek-lib: vcf: --line: 'o16' is off the board\n", 2},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST(ToolVcf, OnePosition) {
    const run_case cases[] = {
        {{"vcf", "--black", "h8,i8,j8", "--white", "a1", "--side", "black"}, "vcf: g8 f8 k8\n", "", 0},
        {{"vcf", "--black", "h8,j8", "--white", "a1", "--side", "black"}, "vcf: none\n", "", 0},
        // Black's double-four wins where it is no foul.
        {{"vcf", "--black", "i8,j8,k8,h9,h10,h11", "--white", "l8,h12", "--side", "black"}, "vcf: h8 g8 h7\n", "", 0},
        {{"vcf", "--rule", "renju", "--black", "i8,j8,k8,h9,h10,h11", "--white", "l8,h12", "--side", "black"},
         "vcf: none\n", "", 0},
        // White's four whose only block is an overline for black.
        {{"vcf", "--rule", "renju", "--black", "e8,f8,g8,i8,j8,h7,h13", "--white", "h9,h10,h11", "--side", "white"},
         "vcf: h12\n", "", 0},
        {{"vcf", "--rule", "standard", "--black", "e8,f8,g8,i8,j8,h7,h13", "--white", "h9,h10,h11", "--side", "white"},
         "vcf: none\n", "", 0},
        {{"vcf", "--rule", "none", "--black", "h8,i8,j8", "--white", "a1", "--side", "black"}, "vcf: none\n", "", 0},
        // The side to move from the line: white, after black's third stone.
        {{"vcf", "--line", "h8,a1,i8,a2,j8"}, "vcf: none\n", "", 0},
        {{"vcf", "--line", "h8,a1,i8,a2,j8,a3"}, "vcf: g8 f8 k8\n", "", 0},
        {{"vcf", "--depth", "1", "--black", "h8,i8,j8", "--white", "a1", "--side", "black"}, "vcf: none\n", "", 0},
        {{"vcf", "--nodes", "1", "--black", "h8,i8,j8", "--white", "a1", "--side", "black"}, "vcf: none\n",
         "tovrek-lib: vcf: the search stopped at 2 nodes (--nodes), after depth 1\n", 1},
        {{"vcf", "--depth", "0", "--line", "h8"}, "",
         "tovrek-lib: vcf: --depth takes a whole number from 1 to 40\nTry 'tovrek-lib vcf --help'.\n", 2},
        {{"vcf", "LIB.DAT", "--line", "h8"}, "",
         "tovrek-lib: vcf: a library FILE is searched with --all\nTry 'tovrek-lib vcf --help'.\n", 2},
        {{"vcf", "--all"}, "", "tovrek-lib: vcf: --all needs a library FILE\nTry 'tovrek-lib vcf --help'.\n", 2},
        {{"vcf", "--line", "h8", "-o", "OUT.DAT"}, "",
         "tovrek-lib: vcf: -o writes the marked library of --all\nTry 'tovrek-lib vcf --help'.\n", 2},
    };
    run_cases(cases, sizeof cases / sizeof cases[0]);
}

namespace {

// Two lines in which black comes to an open three, one of them with a
// comment where the VCF is, and a line where nothing happens.
const char lines_sgf[] =
    "(;FF[4]GM[4]SZ[15];B[hh];W[aa]"
    "(;B[ih];W[ab];B[jh];W[ac]C[open])"
    "(;B[hg];W[ab];B[hf];W[ac])"
    "(;B[oo];W[ob]))";

// The lines of a dump: two spaces of indent a level, the move, '*' when
// marked, then the comment.
struct dumped {
    int depth;
    std::string move;
    int marked;
    std::string comment;
};
std::vector<dumped> read_dump(const std::string& text) {
    std::vector<dumped> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        dumped d{};
        std::size_t k = 0;
        while (k < line.size() && line[k] == ' ') ++k;
        d.depth = static_cast<int>(k / 2) + 1;
        std::size_t word_end = line.find_first_of(" *", k);
        d.move = line.substr(k, word_end - k);
        d.marked = word_end < line.size() && line[word_end] == '*';
        std::size_t comment_at = line.find(' ', k);
        d.comment = comment_at == std::string::npos ? "" : line.substr(comment_at + 1);
        out.push_back(d);
    }
    return out;
}

}  // namespace

TEST(ToolVcf, EveryPositionOfALibrary) {
    harness_fresh_dir();
    write_dated("lines.sgf", lines_sgf);
    ASSERT_EQ(run_tool({"import", "lines.sgf", "-o", "LIB.DAT"}).status, 0);

    tool_result r = run_tool({"vcf", "LIB.DAT", "--all", "--jobs", "3", "-o", "OUT.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "vcf: 2 of 12 positions have a VCF for the side to move (freestyle, depth 15)\n");
    r = run_tool({"dump", "OUT.DAT"});
    EXPECT_EQ(r.out,
              "h8\n"
              "  a15\n"
              "    h9\n"
              "      a14\n"
              "        h10\n"
              "          a13* VCF 2: h11 h12 h7\n"
              "    i8\n"
              "      a14\n"
              "        j8\n"
              "          a13* open VCF 2: g8 f8 k8\n"
              "    o1\n"
              "      o14\n");

    // Each line of the library searched alone says the same.
    std::vector<std::string> line;
    for (const dumped& d : read_dump(r.out)) {
        line.resize(static_cast<std::size_t>(d.depth - 1));
        line.push_back(d.move);
        std::string moves;
        for (const std::string& m : line) moves += (moves.empty() ? "" : ",") + m;
        tool_result alone = run_tool({"vcf", "--line", moves});
        std::size_t vcf_at = d.comment.find("VCF ");
        std::string want = vcf_at == std::string::npos ? "vcf: none\n"
                                                       : "vcf: " + d.comment.substr(d.comment.find(": ", vcf_at) + 2) + "\n";
        EXPECT_EQ(alone.out, want) << moves;
        EXPECT_EQ(d.marked, vcf_at != std::string::npos) << moves;
    }

    // One thread writes the same copy; no rule finds nothing.
    EXPECT_EQ(run_tool({"vcf", "LIB.DAT", "--all", "--jobs", "1", "-o", "ONE.DAT"}).status, 0);
    EXPECT_EQ(file_text("ONE.DAT"), file_text("OUT.DAT"));
    r = run_tool({"vcf", "LIB.DAT", "--all", "--rule", "none"});
    EXPECT_EQ(r.out, "vcf: 0 of 12 positions have a VCF for the side to move (none, depth 15)\n");
    EXPECT_EQ(r.status, 0);
    // The output is never written over an existing file, nor over the input.
    r = run_tool({"vcf", "LIB.DAT", "--all", "-o", "OUT.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tovrek-lib: OUT.DAT: exists; --force replaces it\n");
    r = run_tool({"vcf", "LIB.DAT", "--all", "-o", "LIB.DAT", "--force"});
    EXPECT_EQ(r.status, 1);
}

// A comment that leaves no room for the whole line keeps its text; the
// line is cut after whole moves.
TEST(ToolVcf, LongLinesAreCutToTheComment) {
    harness_fresh_dir();
    std::string comment(56, 'x');
    write_dated("long.sgf", "(;FF[4]GM[4]SZ[15];B[hh];W[aa];B[ih];W[ab];B[jh];W[ac]C[" + comment + "])");
    ASSERT_EQ(run_tool({"import", "long.sgf", "-o", "LIB.DAT"}).status, 0);
    tool_result r = run_tool({"vcf", "LIB.DAT", "--all", "-o", "OUT.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "vcf: 1 of 6 positions have a VCF for the side to move (freestyle, depth 15)\n"
              "  1 comments cut short to fit\n");
    r = run_tool({"dump", "OUT.DAT"});
    EXPECT_NE(r.out.find("a13* " + comment + " VCF 2: g8 ...\n"), std::string::npos) << r.out;
}

// The rule of a library in SGF: export writes RU only when a rule is given,
// import with --rule takes the game trees of that rule or of none.
TEST(ToolRulesSgf, ExportWritesRuAndImportReadsIt) {
    harness_fresh_dir();
    write_dated("one.sgf", "(;FF[4]GM[4]SZ[15];B[hh];W[ig])");
    ASSERT_EQ(run_tool({"import", "one.sgf", "-o", "LIB.DAT"}).status, 0);
    const std::string plain = run_tool({"export", "LIB.DAT"}).out;
    EXPECT_EQ(plain.find("RU["), std::string::npos) << plain;
    for (const char* rule : {"freestyle", "standard", "renju"}) {
        tool_result r = run_tool({"export", "LIB.DAT", "--rule", rule});
        EXPECT_EQ(r.status, 0);
        std::string root_end = "]RU[" + std::string(rule) + "]\n";
        EXPECT_NE(r.out.find(root_end), std::string::npos) << r.out;
        EXPECT_EQ(r.out.rfind("(;FF[4]GM[4]SZ[15]", 0), 0u);
        // Without the RU it is the export as it was.
        std::string without = r.out;
        without.erase(without.find("RU["), 3 + std::string(rule).size() + 1);
        EXPECT_EQ(without, plain);
    }
    EXPECT_EQ(run_tool({"export", "LIB.DAT", "--rule", "none"}).out, plain);

    write_dated("mixed.sgf",
                "(;FF[4]GM[4]SZ[15]RU[Renju (RIF)];B[hh];W[ig])"
                "(;FF[4]GM[4]SZ[15]RU[Freestyle];B[hh];W[gg])"
                "(;FF[4]GM[4]SZ[15]RU[Yamaguchi];B[hh];W[ii])"
                "(;FF[4]GM[4]SZ[15];B[hh];W[hg])"
                "(;FF[4]GM[4]SZ[15]RU[exact five];B[hh];W[hi])");
    tool_result r = run_tool({"import", "mixed.sgf", "--rule", "renju", "-o", "RENJU.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("game 2: game trees under another rule (RU) left out: 1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("game 5: game trees under another rule (RU) left out: 1"), std::string::npos) << r.err;
    EXPECT_EQ(run_tool({"dump", "RENJU.DAT"}).out, "h8\n  h9\n  i9\n  i7\n");
    r = run_tool({"import", "mixed.sgf", "-o", "ALL.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run_tool({"dump", "ALL.DAT"}).out, "h8\n  g9\n  h9\n  i9\n  h7\n  i7\n");
    r = run_tool({"import", "mixed.sgf", "--rule", "standard", "-o", "STD.DAT"});
    EXPECT_EQ(run_tool({"dump", "STD.DAT"}).out, "h8\n  h9\n  h7\n");
    r = run_tool({"import", "mixed.sgf", "--rule", "go", "-o", "NO.DAT"});
    EXPECT_EQ(r.status, 2);
}
