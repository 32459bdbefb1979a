// tovrek-lib export, import and games, run as a user runs them: the program
// on files in a fresh directory, its library compared byte for byte with one
// built here through the editor's own pool and writer, its report line by line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/tree_commands.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/lib_file.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"

namespace {

const std::string tool_path = TOVREK_LIB;
const std::string fixtures = TOVREK_SGF_FIXTURES;

struct run_result {
    int status;
    std::string out;
    std::vector<std::string> report;   // standard error, line by line
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The tool in the current directory with the arguments given.
run_result run(const std::string& args) {
    std::string command = tool_path + " " + args + " >run.out 2>run.err </dev/null";
    int raw = std::system(command.c_str());
    run_result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text("run.out");
    r.report = lines_of(read_text("run.err"));
    return r;
}

void copy_fixture(const std::string& name) {
    write_text(name, read_text(fixtures + "/" + name));
}

// ---------------------------------------------------------------------------
// Libraries built here

std::uint8_t square_of(const std::string& point) {
    return static_cast<std::uint8_t>((point[0] - 'a' + 1) + 16 * (point[1] - 'a'));
}

// A line from the root in SGF points ("hh gg hf"), its last move with a
// comment in display form and a mark.
struct move_spec {
    const char* line;
    const char* comment;
    int mark;
};

void new_library() {
    fresh_library();
    add_or_go(CENTRE_POS);
    stand_at_root();
}

std::uint32_t walk_or_add(const std::string& line) {
    std::istringstream points(line);
    std::string point;
    points >> point;   // the centre, the root
    std::uint32_t node = 1;
    while (points >> point) {
        std::uint32_t next = find_child(node, square_of(point));
        node = next != 0 ? next : add_node(node, square_of(point));
    }
    return node;
}

// The open library as the editor saves it.
std::string saved_bytes() {
    static std::uint8_t buffer[LIB_SIZE * (2 + COMMENT_MAX)];
    stand_at_root();
    lf_file* writing = lf_open_write_memory(buffer, sizeof buffer);
    EXPECT_NE(writing, nullptr);
    write_tree(writing, 1);
    EXPECT_EQ(lf_commit(writing), 1);
    return std::string(reinterpret_cast<const char*>(buffer), lf_memory_size(writing));
}

std::string library_of(const std::vector<move_spec>& moves) {
    new_library();
    for (const move_spec& m : moves) {
        std::uint32_t n = walk_or_add(m.line);
        if (m.comment != nullptr) set_comment(n, m.comment);
        if (m.mark) set_mark(n);
    }
    return saved_bytes();
}

void save_as(const char* path) {
    write_text(path, saved_bytes());
}

// A random library: n nodes (fewer if the pool fills), a comment on about
// every third of 1 to 70 characters until the comment area is full, a mark
// on about every fifth, the root included.
void random_library(unsigned seed, int n) {
    std::mt19937 rng(seed);
    static const std::string alphabet =
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`abcdefghijklmnopqrstuvwxyz~"
        "\x84\x86\x8E\x8F\x94\x99";
    new_library();
    std::vector<std::uint32_t> nodes = {1};
    std::vector<int> depth(LIB_SIZE + 1, 0);
    depth[1] = 1;
    while (static_cast<int>(nodes.size()) < n && lib_used < LIB_SIZE) {
        std::uint32_t parent = nodes[rng() % nodes.size()];
        if (depth[parent] == MAX_LINE) continue;
        std::uint8_t square = static_cast<std::uint8_t>(1 + rng() % 15 + 16 * (rng() % 15));
        if (find_child(parent, square) != 0) continue;
        std::uint32_t node = add_node(parent, square);
        depth[node] = depth[parent] + 1;
        nodes.push_back(node);
    }
    for (std::uint32_t node : nodes) {
        if (rng() % 3 == 0) {
            std::string text;
            for (int len = 1 + static_cast<int>(rng() % 70); len > 0; len--) text += alphabet[rng() % alphabet.size()];
            if (info_next + text.size() <= INFO_SIZE + 1) set_comment(node, text);
        }
        if (rng() % 5 == 0) set_mark(node);
    }
}

// Export, then import of the export: the library comes back byte for byte.
void expect_round_trip(const std::string& what) {
    std::string original = saved_bytes();
    write_text("A.DAT", original);
    run_result exported = run("export A.DAT -o A.sgf --force");
    ASSERT_EQ(exported.status, 0) << what;
    EXPECT_TRUE(exported.report.empty()) << what;
    run_result imported = run("import A.sgf -o B.DAT --force");
    EXPECT_EQ(imported.status, 0) << what;
    EXPECT_TRUE(imported.report.empty()) << what << ": " << (imported.report.empty() ? "" : imported.report[0]);
    EXPECT_TRUE(read_text("B.DAT") == original) << what;
}

class ToolSgf : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(harness_screen(), 1); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Export

TEST_F(ToolSgf, ExportWritesOneNodePerLineWithVariationsMarksAndComments) {
    library_of({{"hh gg hf", nullptr, 0}, {"hh ig", "Win \x8F\x99", 1}});
    save_as("LIB.DAT");
    run_result r = run("export LIB.DAT");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "(;FF[4]GM[4]SZ[15]CA[UTF-8]AP[TOVREK:" TOVREK_VERSION "]\n"
                     ";B[hh]\n"
                     "(;W[gg]\n"
                     ";B[hf])\n"
                     "(;W[ig]HO[1]C[Win \xC3\x85\xC3\x96]))\n");
    // To a file, never over an existing one unless forced.
    EXPECT_EQ(run("export LIB.DAT -o LIB.sgf").status, 0);
    EXPECT_EQ(read_text("LIB.sgf"), r.out);
    write_text("OLD.sgf", "keep");
    EXPECT_EQ(run("export LIB.DAT -o OLD.sgf").status, 1);
    EXPECT_EQ(read_text("OLD.sgf"), "keep");
    EXPECT_EQ(run("export LIB.DAT -o OLD.sgf --force").status, 0);
    EXPECT_EQ(read_text("OLD.sgf"), r.out);

    // A damaged library is exported as far as it could be read, and said so.
    write_text("CUT.DAT", std::string("\x78\x00\x67\x00\x58", 5));
    r = run("export CUT.DAT");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.report, std::vector<std::string>{"tovrek-lib: CUT.DAT: damaged: cut off"});
    EXPECT_EQ(r.out, "(;FF[4]GM[4]SZ[15]CA[UTF-8]AP[TOVREK:" TOVREK_VERSION "]\n;B[hh]\n;W[gg])\n");
}

// ---------------------------------------------------------------------------
// Round trips

TEST_F(ToolSgf, RandomLibrariesComeBackByteForByte) {
    const int sizes[] = {1, 2, 50, 700, 3000, 8000};
    unsigned seed = 1;
    for (int n : sizes) {
        random_library(seed++, n);
        ASSERT_EQ(library_check(), "");
        expect_round_trip("random library of " + std::to_string(n) + " nodes");
    }
}

TEST_F(ToolSgf, ExtremeLibrariesComeBackByteForByte) {
    // Every square but the centre as a reply to it, each commented (1 to 70
    // characters, the national letters among them) and every other one marked.
    new_library();
    set_comment(1, "\x8F\x99 root");
    set_mark(1);
    int i = 0;
    for (int sq = 1; sq <= 239; sq++) {
        if (!is_square(sq) || sq == CENTRE_POS) continue;
        std::uint32_t n = add_node(1, static_cast<std::uint8_t>(sq));
        std::string text(static_cast<std::size_t>(1 + i % 70), "ab\x8F\x99\x84 "[i % 6]);
        set_comment(n, text);
        if (i % 2 == 0) set_mark(n);
        i++;
    }
    EXPECT_EQ(i, 224);
    expect_round_trip("224 replies at the centre");

    // One line over every square, 225 moves, with a reply beside every move
    // so the variations nest 224 deep, and a 70-character comment at the end.
    new_library();
    std::mt19937 rng(7);
    std::vector<std::uint8_t> squares;
    for (int sq = 1; sq <= 239; sq++) {
        if (is_square(sq) && sq != CENTRE_POS) squares.push_back(static_cast<std::uint8_t>(sq));
    }
    std::shuffle(squares.begin(), squares.end(), rng);
    std::uint32_t node = 1;
    for (std::size_t k = 0; k < squares.size(); k++) {
        std::uint32_t next = add_node(node, squares[k]);
        add_node(node, squares[(k + 1) % squares.size()]);
        node = next;
    }
    set_comment(node, std::string(70, '\x99'));
    expect_round_trip("a 225-move line with a variation at every move");
}

// ---------------------------------------------------------------------------
// Import of SGF as other programs write it

struct import_case {
    const char* fixture;
    std::vector<move_spec> library;
    std::vector<std::string> report;   // after "tovrek-lib: FIXTURE: "
    int status;
};

// The library of one_per_line.sgf and one_line.sgf.
const std::vector<move_spec> usual = {
    {"hh hg", "the usual reply", 0},
    {"hh hg ig gi jf", nullptr, 1},
    {"hh hg ig gi if", "also good", 0},
    {"hh hg gg ii", nullptr, 0},
};

TEST_F(ToolSgf, ImportOfFixturesGivesTheirLibraryAndReport) {
    const import_case cases[] = {
        // Game information is no part of a library: counted by name.
        {"one_per_line.sgf", usual, {"properties not carried: PB 1, PW 1, RE 1"}, 1},
        {"one_line.sgf", usual, {}, 0},
        {"escapes.sgf",
         {{"hh", "\x99ppning: \x84 \x86 \x8E \x8F \x94 \x99", 0},
          {"hh gg", "a ? b ? c : d", 0},
          {"hh gg ff", "softbreak", 0},
          {"hh gg ff ee", "hard break", 0},
          {"hh gg ff ee dd", "tab here", 0},
          {"hh gg ff ee dd cc", "caf? ? ?x?", 0},
          {"hh gg ff ee dd cc bb", "This comment runs on well past the seventy characters that one library", 0}},
         {"comments cut to 70 characters: 1", "characters outside ASCII and the six letters turned into ?: 2",
          "characters [ \\ ] { | } turned into ?: 4", "line breaks in comments turned into spaces: 1"},
         1},
        {"crlf.sgf",
         {{"hh", "twolines", 0}, {"hh hi", "one break", 0}, {"hh hi gi", nullptr, 0}, {"hh hi ii", nullptr, 0}},
         {"line breaks in comments turned into spaces: 1"},
         1},
        {"ff3.sgf",
         {{"hh", "\x99ppning", 0}, {"hh hi hj", nullptr, 0}, {"hh hi gj", nullptr, 0}},
         {"passes left out: 1", "characters of text without CA that is not UTF-8 read as ISO-8859-1: 1"},
         1},
        {"two_trees.sgf",
         {{"hh hi gi", "first tree", 0}, {"hh hi ii", "from tree two", 0}},
         {"game 2: comments the merge did not take (the move was in the library, or skipped): 1"},
         1},
        {"unsupported.sgf",
         {{"hh", "Game record", 0},
          {"hh ih jh", nullptr, 0},
          {"hh ih ji", nullptr, 0},
          {"hh ih ig", nullptr, 0},
          {"hh ih if jf", nullptr, 0},
          {"hh ih hi", "after a node without a move", 1}},
         // Each game of the file by its number; a node of two moves is read
         // in order, said once for the file.
         {"game 1: setup stones (AB, AW, AE) left out: 7", "game 1: passes left out: 1",
          "game 1: moves off the board left out: 1", "game 1: moves by the wrong player left out: 2",
          "game 1: first moves not on the centre left out (--shift moves each game onto the centre): 1",
          "game 1: moves left out with them: 4", "game 1: comments before the first move given to the centre move: 1",
          "game 1: comments of nodes without a move given to the move before: 1",
          "game 1: comments without a move to go to left out: 1",
          "game 2: game trees for another board size left out (--shift takes a game of another board when its "
          "stones fit): 1",
          "game 2: moves left out with them: 2", "game 3: game trees of another game (GM) left out: 1",
          "game 3: moves left out with them: 1", "game 4: comments without a move to go to left out: 1",
          "nodes with several moves read in order: 1"},
         1},
        // Two variations of the tree's start: the text of both nodes before
        // the centre goes to it.
        {"start_variations.sgf",
         {{"hh", "before also before", 1}, {"hh gg", nullptr, 0}, {"hh ii", nullptr, 0}},
         {"comments before the first move given to the centre move: 2"},
         1},
        {"junk.sgf",
         {{"hh hg", nullptr, 0}, {"hh ii", nullptr, 0}},
         {"SGF broken off: an unexpected character at line 3; the rest of the file is left out"},
         1},
        {"truncated.sgf",
         {{"hh hg ig gi", nullptr, 0}, {"hh hg gg", nullptr, 0}},
         {"SGF broken off: the file ends inside a game tree"},
         1},
    };
    for (const import_case& c : cases) {
        ASSERT_EQ(harness_screen(), 1);
        copy_fixture(c.fixture);
        run_result r = run(std::string("import ") + c.fixture + " -o OUT.DAT");
        std::vector<std::string> expected;
        for (const std::string& line : c.report) expected.push_back(std::string("tovrek-lib: ") + c.fixture + ": " + line);
        EXPECT_EQ(r.report, expected) << c.fixture;
        EXPECT_EQ(r.status, c.status) << c.fixture;
        std::string want = library_of(c.library);
        EXPECT_EQ(read_text("OUT.DAT"), want) << c.fixture;
    }
}

TEST_F(ToolSgf, ImportGoesOnPastFilesItCannotReadAndWritesTheRest) {
    copy_fixture("one_line.sgf");
    write_text("notes.txt", "no game tree here\n");
    run_result r = run("import missing.sgf notes.txt one_line.sgf -o OUT.DAT");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.report, (std::vector<std::string>{
                            "tovrek-lib: missing.sgf: open failed: No such file or directory",
                            "tovrek-lib: notes.txt: no SGF game tree in it",
                        }));
    EXPECT_EQ(r.out, "OUT.DAT\n  Saved 8 moves\n");
    EXPECT_EQ(read_text("OUT.DAT"), library_of(usual));
}

// A file of many megabytes gives back the memory of what it has read as it
// goes; a fault far into it is still found on its own line, lines of text
// values and of game trees alike counted, and bytes above 127 none.
TEST_F(ToolSgf, AFaultFarIntoALongFileIsFoundOnItsLine) {
    std::string text;
    int lines = 0;
    for (int i = 0; i < 60000; i++) {
        text += "(;FF[4]GM[4]GN[two\n\x0blines \x8a\x0b\x8b];B[hh];W[hi])\n";
        lines += 2;
    }
    text += "(;FF[4]GM[4];B[hh];W[ih]\n;B[gi]#)\n";
    write_text("long.sgf", text);
    run_result r = run("import long.sgf -o OUT.DAT");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.report, (std::vector<std::string>{
                            "tovrek-lib: long.sgf: SGF broken off: an unexpected character at line " +
                                std::to_string(lines + 2) + "; the rest of the file is left out",
                            "tovrek-lib: long.sgf: properties not carried: GN 60000",
                        }));
    EXPECT_EQ(r.out, "OUT.DAT\n  Saved 4 moves\n");
}

// One game tree of megabytes goes back as it is read too, but for its root
// (which here lies on pages of its own, after a short tree): the root's
// players and result still reach the main line's last move at the end of
// the first variation, after megabytes of nodes without a move whose
// comments go to the move before, and a fault after them is still found on
// its line.
TEST_F(ToolSgf, OneLongTreeIsReadAsItGoesAndKeepsItsRoot) {
    std::string text = "(;FF[4]GM[4]GN[" + std::string(9000, 'x') + "];B[hh])\n" + std::string(5000, ' ');
    text += "(;FF[4]GM[4]PB[Black]PW[White]RE[B+];B[hh];W[ih]";
    for (int i = 0; i < 400000; i++) text += "\n;C[far]";
    text += ";B[gi](;W[aa])(;W[bb];B[cc]#))\n";
    write_text("longtree.sgf", text);
    run_result r = run("import longtree.sgf -o OUT.DAT --result");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.report, (std::vector<std::string>{
                            "tovrek-lib: longtree.sgf: game 2: comments of nodes without a move given to the move before: 255",
                            "tovrek-lib: longtree.sgf: game 2: comments cut to 70 characters: 1",
                            "tovrek-lib: longtree.sgf: game 2: results and players written as the last move's comment: 1",
                            "tovrek-lib: longtree.sgf: SGF broken off: an unexpected character at line 400002; the rest of the file is left out",
                            "tovrek-lib: longtree.sgf: properties not carried: GN 1",
                        }));
    EXPECT_EQ(r.out, "OUT.DAT\n  Saved 6 moves\n");
    std::string far;
    for (int i = 0; i < 17; i++) far += " far";
    EXPECT_EQ(run("dump OUT.DAT").out, "h8\n  i8" + far + " fa\n    g7\n      a15 B+ Black - White\n      b14\n        c13\n");
}

// ---------------------------------------------------------------------------
// Limits: deep nesting, long lines, a full pool, a full comment area

// An SGF game tree of the centre and the lines given, each line of points a
// variation of the root. The lines take points again (no game could), so
// the tree says it was written by TOVREK, whose libraries may hold them.
std::string sgf_of_lines(const std::vector<std::string>& lines) {
    std::string text = "(;FF[4]GM[4]SZ[15]AP[TOVREK:test];B[hh]";
    for (const std::string& line : lines) text += "(" + line + ")";
    return text + ")";
}

std::string point_of(int square) {
    return {static_cast<char>('a' + square % 16 - 1), static_cast<char>('a' + square / 16)};
}

// The 224 squares beside the centre.
std::vector<int> other_squares() {
    std::vector<int> squares;
    for (int sq = 1; sq <= 239; sq++) {
        if (is_square(sq) && sq != CENTRE_POS) squares.push_back(sq);
    }
    return squares;
}

// Replies of the centre from the square numbered `from` on, each with the
// answers from square `answers` on, moves in all, the centre counted.
std::string sgf_of_size(int from, int moves, int answers = 0) {
    const std::vector<int> squares = other_squares();
    std::vector<std::string> lines;
    int left = moves - 1;
    for (int r = from; left > 0; r++) {
        std::string line = ";W[" + point_of(squares[r]) + "]";
        left--;
        for (int k = answers; k < 224 && left > 0; k++, left--) line += "(;B[" + point_of(squares[k]) + "])";
        lines.push_back(line);
    }
    return sgf_of_lines(lines);
}

TEST_F(ToolSgf, ImportStaysWithinItsLimitsAndReportsThemTheEditorsWay) {
    struct limit_case {
        const char* what;
        std::string sgf;
        std::vector<std::string> report;   // after "tovrek-lib: in.sgf: "
        std::uint32_t nodes;               // in the library written
        std::uint32_t info_used;           // bytes of its comment area
    };
    const std::vector<int> squares = other_squares();
    // 400 comments of 70 characters, more than the 20000 bytes the comment
    // area starts with: it grows for them.
    const std::string seventy = "C[" + std::string(70, 'x') + "]";
    std::vector<std::string> commented;
    std::string first = ";W[" + point_of(squares[0]) + "]" + seventy;
    for (int k = 0; k < 176; k++) first += "(;B[" + point_of(squares[k + 1]) + "]" + seventy + ")";
    commented.push_back(first);
    for (int k = 1; k < 224; k++) commented.push_back(";W[" + point_of(squares[k]) + "]" + seventy);
    // A line of 230 moves, which only repeated squares make possible.
    std::string long_line;
    for (int k = 0; k < 229; k++) long_line += std::string(k % 2 == 0 ? ";W[" : ";B[") + point_of(squares[k % 224]) + "]";
    // Moveless nodes nested 100000 deep.
    std::string nested = "(;FF[4];B[hh]";
    for (int k = 0; k < 100000; k++) nested += "(;";
    nested += std::string(100001, ')');

    const limit_case cases[] = {
        // The whole tree reaches the reader, and the pool grows for it.
        {"more moves than the pool holds at first", sgf_of_size(0, 9185), {}, 9185, 0},
        {"more comments than the editor's area holds at first", sgf_of_lines(commented), {}, 401, 400 * 70},
        {"a line beyond move 225", sgf_of_lines({long_line}), {"moves beyond move 225 left out: 5"}, 225, 0},
        {"nesting 100000 deep", nested, {}, 1, 0},
    };
    for (const limit_case& c : cases) {
        ASSERT_EQ(harness_screen(), 1);
        write_text("in.sgf", c.sgf);
        run_result r = run("import in.sgf -o OUT.DAT");
        std::vector<std::string> expected;
        for (const std::string& line : c.report) expected.push_back("tovrek-lib: in.sgf: " + line);
        EXPECT_EQ(r.report, expected) << c.what;
        EXPECT_EQ(r.status, c.report.empty() ? 0 : 1) << c.what;
        // What could be carried is written all the same.
        std::string bytes = read_text("OUT.DAT");
        fresh_library();
        lf_file* reading = lf_open_read_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ASSERT_NE(reading, nullptr);
        read_library_stream(reading);
        EXPECT_EQ(library_check(), "") << c.what;
        EXPECT_EQ(lib_used, c.nodes) << c.what;
        EXPECT_EQ(info_next - 1, c.info_used) << c.what;
    }
}

TEST_F(ToolSgf, ATableThatMeetsAFullPoolGrowsIt) {
    // Two trees of 5000 moves that share only the centre: the second finds
    // 3000 nodes free, and the pool grows for the rest.
    write_text("in.sgf", sgf_of_size(0, 5000) + "\n" + sgf_of_size(30, 5000, 70) + "\n");
    run_result r = run("import in.sgf -o OUT.DAT");
    EXPECT_EQ(r.report, std::vector<std::string>{});
    EXPECT_EQ(r.status, 0);
    std::string bytes = read_text("OUT.DAT");
    fresh_library();
    lf_file* reading = lf_open_read_memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_NE(reading, nullptr);
    read_library_stream(reading);
    EXPECT_EQ(lib_used, 9999u);
}

// ---------------------------------------------------------------------------
// Game records

TEST_F(ToolSgf, GamesMergeEachOpeningAsOneLine) {
    for (const char* name : {"game_a.psq", "game_b.psq", "game_c.psq", "game_d.psq", "game_e.sgf"}) copy_fixture(name);
    struct games_case {
        const char* args;
        std::vector<move_spec> library;
        std::vector<std::string> report;   // whole lines
        int status;
    };
    const games_case cases[] = {
        // Two games sharing their first four moves are one line that forks.
        {"game_a.psq game_b.psq", {{"hh ii ih gh jj", nullptr, 0}, {"hh ii ih gh gi fj", nullptr, 0}}, {}, 0},
        {"game_a.psq game_b.psq --moves 4", {{"hh ii ih gh", nullptr, 0}}, {}, 0},
        {"game_a.psq game_c.psq game_d.psq",
         {{"hh ii ih gh jj", nullptr, 0}},
         {"tovrek-lib: game_c.psq: game trees for another board size left out (--shift takes a game of another "
          "board when its stones fit): 1",
          "tovrek-lib: game_c.psq: moves left out with them: 3",
          "tovrek-lib: game_d.psq: first moves not on the centre left out (--shift moves each game onto the centre): 1",
          "tovrek-lib: game_d.psq: moves left out with them: 2"},
         1},
        // An SGF game record gives its main line, comments and all; the
        // variation and the game information are said.
        {"game_e.sgf game_a.psq", {{"hh ii", "a reply", 0}, {"hh ii ih gh", nullptr, 0}, {"hh ii ih gh jj", nullptr, 0}},
         {"tovrek-lib: game_e.sgf: variations left out (only the main line is read): 1",
          "tovrek-lib: game_e.sgf: properties not carried: PB 1, PW 1, RE 1"},
         1},
        // --result takes them as the last move's comment.
        {"game_e.sgf --moves 2 --result", {{"hh ii", "a reply", 0}}, {"tovrek-lib: game_e.sgf: variations left out (only the main line is read): 1"}, 1},
        {"game_e.sgf --result", {{"hh ii", "a reply", 0}, {"hh ii ih gh", "W+ Anna - Bert", 0}},
         {"tovrek-lib: game_e.sgf: variations left out (only the main line is read): 1",
          "tovrek-lib: game_e.sgf: results and players written as the last move's comment: 1"},
         1},
    };
    for (const games_case& c : cases) {
        std::remove("OUT.DAT");
        run_result r = run(std::string("games ") + c.args + " -o OUT.DAT");
        EXPECT_EQ(r.report, c.report) << c.args;
        EXPECT_EQ(r.status, c.status) << c.args;
        std::string want = library_of(c.library);
        EXPECT_EQ(read_text("OUT.DAT"), want) << c.args;
    }
}

TEST_F(ToolSgf, GamesIntoALibraryKeepItsOwnAndSaveIt) {
    copy_fixture("game_a.psq");
    library_of({{"hh ii", "known", 1}, {"hh gg", nullptr, 0}});
    save_as("LIB.DAT");
    run_result r = run("games game_a.psq --into LIB.DAT");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.report.empty());
    EXPECT_EQ(read_text("LIB.DAT"),
              library_of({{"hh ii", "known", 1}, {"hh gg", nullptr, 0}, {"hh ii ih gh jj", nullptr, 0}}));

    // A library that cannot be read whole is not written over.
    const std::string damaged("\x78\x00\x67\x20\x41\x42", 6);   // a comment without its end
    write_text("BAD.DAT", damaged);
    EXPECT_EQ(run("games game_a.psq --into BAD.DAT").status, 1);
    EXPECT_EQ(read_text("BAD.DAT"), damaged);
}

TEST_F(ToolSgf, UsageErrorsExitWithTwoAndWriteNothing) {
    copy_fixture("game_a.psq");
    copy_fixture("one_line.sgf");
    const char* cases[] = {
        "export",
        "export A.DAT B.DAT",
        "export A.DAT --bogus",
        "import one_line.sgf",
        "import -o OUT.DAT",
        "games game_a.psq",
        "games game_a.psq -o OUT.DAT --into OUT.DAT",
        "games game_a.psq -o OUT.DAT --moves 0",
        "games game_a.psq -o OUT.DAT --moves x",
    };
    for (const char* args : cases) {
        run_result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_FALSE(r.report.empty()) << args;
        EXPECT_FALSE(std::ifstream("OUT.DAT").good()) << args;
    }
}

TEST_F(ToolSgf, GamesCountTheFilesDoneOnlyOnATerminal) {
    copy_fixture("game_a.psq");
    copy_fixture("game_b.psq");
    // script(1) gives the tool a terminal for its standard error.
    std::string command = "script -qec '" + tool_path + " games game_a.psq game_b.psq -o T.DAT' /dev/null >tty.out </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string seen = read_text("tty.out");
    EXPECT_NE(seen.find("\rtovrek-lib: games: 1 of 2 files"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\rtovrek-lib: games: 2 of 2 files\r\033[K"), std::string::npos) << seen;
    run_result r = run("games game_a.psq game_b.psq -o F.DAT");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.report.empty());
}

// ---------------------------------------------------------------------------
// Dialects: game records as other programs write them (tests/tool_sgf/dialects)

TEST_F(ToolSgf, DialectsOfOtherProgramsGiveTheirLibraryAndReport) {
    struct dialect_case {
        const char* args;                 // the command, the fixtures and options; -o OUT.DAT follows
        std::vector<move_spec> library;
        std::vector<std::string> report;  // each line after "tovrek-lib: "
        int status;
    };
    const char* const shift_hint = " (--shift moves each game onto the centre)";
    const char* const size_hint = " (--shift takes a game of another board when its stones fit)";
    const std::string results = "results and players written as the last move's comment: 1";
    const std::vector<move_spec> root = {{"hh", nullptr, 0}};
    const dialect_case cases[] = {
        // .psq: with and without times, spaces, blank lines, CR LF, the lines after the moves.
        {"games notime.psq", {{"hh ii hi", nullptr, 0}}, {}, 0},
        {"games spaces_crlf.psq", {{"hh ii hi", nullptr, 0}}, {}, 0},
        {"games spaces_crlf.psq --result", {{"hh ii hi", "B+ one - two", 0}},
         {"spaces_crlf.psq: " + results}, 0},
        // Placement: a 20 x 20 board, a balanced opening, a game that leaves the board.
        {"games board20.psq", root,
         {std::string("board20.psq: game trees for another board size left out") + size_hint + ": 1",
          "board20.psq: moves left out with them: 4"}, 1},
        {"games board20.psq --shift --result", {{"hh ii hi gj", "Draw a - b", 0}},
         {"board20.psq: " + results}, 0},
        {"games balanced.psq", root,
         {std::string("balanced.psq: first moves not on the centre left out") + shift_hint + ": 1",
          "balanced.psq: moves left out with them: 3"}, 1},
        {"games balanced.psq --shift", {{"hh ii gi jj", nullptr, 0}}, {}, 0},
        {"games corner.psq --shift", {{"hh gg ii", nullptr, 0}},
         {"corner.psq: moves off the board left out: 1", "corner.psq: moves left out with them: 1"}, 1},
        {"games occupied.psq", {{"hh ig", nullptr, 0}},
         {"occupied.psq: moves on an occupied point left out: 1", "occupied.psq: moves left out with them: 1"}, 1},
        // Orientation: one opening played two ways round.
        {"games turn_a.psq turn_b.psq", {{"hh ig jh", nullptr, 0}, {"hh gi fh", nullptr, 0}}, {}, 0},
        {"games turn_a.psq turn_b.psq --fold", {{"hh gg hf", nullptr, 0}}, {}, 0},
        {"import turns.sgf --fold", {{"hh gg hf", nullptr, 0}}, {}, 0},
        // SGF: a phone app's moves in one node, GM[1] with renju rules, Go.
        {"import one_node.sgf", {{"hh ih ii gg jj", nullptr, 0}, {"hh ih ig", nullptr, 0}},
         {"one_node.sgf: nodes with several moves read in order: 2"}, 0},
        {"import gm1_renju.sgf", {{"hh ig gi", nullptr, 0}},
         {"gm1_renju.sgf: game trees of GM[1] with five-in-a-row rules read: 1"}, 0},
        {"import gm1_go.sgf", root,
         {"gm1_go.sgf: game trees of another game (GM) left out: 1", "gm1_go.sgf: moves left out with them: 2"}, 1},
        {"import occupied.sgf", {{"hh ig", nullptr, 0}},
         {"occupied.sgf: moves on an occupied point left out: 1", "occupied.sgf: moves left out with them: 1"}, 1},
        // tt: a pass before FF[4], a point of a board larger than 19 x 19 in FF[4].
        {"import ff3_tt.sgf", root, {"ff3_tt.sgf: passes left out: 1", "ff3_tt.sgf: moves left out with them: 1"}, 1},
        {"import sz20_tt.sgf --shift", {{"hh ii", nullptr, 0}}, {}, 0},
        {"import sz20_shift.sgf", root,
         {std::string("sz20_shift.sgf: game trees for another board size left out") + size_hint + ": 1",
          "sz20_shift.sgf: moves left out with them: 3"}, 1},
        {"import sz20_shift.sgf --shift", {{"hh ih hg", nullptr, 0}}, {}, 0},
        // Charsets: Shift_JIS whose second byte is '\', text without CA that
        // is not UTF-8, --charset, a CA iconv knows, one it does not.
        {"import shift_jis.sgf", {{"hh", "?", 0}, {"hh ii", nullptr, 0}},
         {"shift_jis.sgf: characters outside ASCII and the six letters turned into ?: 1"}, 1},
        {"import gb2312_no_ca.sgf", {{"hh", "\x8E???", 0}, {"hh ii", nullptr, 0}},
         {"gb2312_no_ca.sgf: characters of text without CA that is not UTF-8 read as ISO-8859-1: 4"}, 1},
        {"import gb2312_no_ca.sgf --charset GB2312", {{"hh", "??", 0}, {"hh ii", nullptr, 0}},
         {"gb2312_no_ca.sgf: characters outside ASCII and the six letters turned into ?: 2"}, 1},
        {"import cp1250.sgf", {{"hh", "\x84\x94 ?", 0}},
         {"cp1250.sgf: characters outside ASCII and the six letters turned into ?: 1"}, 1},
        {"import unknown_ca.sgf", {{"hh", "a?b", 0}},
         {"unknown_ca.sgf: characters of an unknown charset turned into ?: 1",
          "unknown_ca.sgf: game trees with the unknown charset CA[x-no-such-charset], read as ASCII: 1"}, 1},
        // What a comment the merge does not take would have changed is not
        // counted: only the first file's '[' became '?' in the library.
        {"import taken_a.sgf taken_b.sgf", {{"hh ii", "a?b", 0}},
         {"taken_a.sgf: characters [ \\ ] { | } turned into ?: 1",
          "taken_b.sgf: comments the merge did not take (the move was in the library, or skipped): 1"}, 1},
        // Markup, annotations and game information, counted by name.
        {"import markup.sgf", {{"hh ii", nullptr, 0}},
         {"markup.sgf: properties not carried: EV 1, DT 1, LB 2, TR 1, BL 1"}, 1},
    };
    const std::string dialects = fixtures + "/dialects/";
    for (const dialect_case& c : cases) {
        std::istringstream words(c.args);
        std::string word;
        words >> word;
        while (words >> word) {
            if (word[0] != '-' && word != "GB2312") write_text(word, read_text(dialects + word));
        }
        std::remove("OUT.DAT");
        run_result r = run(std::string(c.args) + " -o OUT.DAT");
        std::vector<std::string> expected;
        for (const std::string& line : c.report) expected.push_back("tovrek-lib: " + line);
        EXPECT_EQ(r.report, expected) << c.args;
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(read_text("OUT.DAT"), library_of(c.library)) << c.args;
    }
    // An unknown --charset is a usage error.
    EXPECT_EQ(run("import markup.sgf --charset NO-SUCH -o NEW.DAT").status, 2);
    EXPECT_FALSE(std::ifstream("NEW.DAT").good());
}

TEST_F(ToolSgf, TheEditorsFlagBitsComeBackThroughExport) {
    // Bits 3..0 of the centre and of a reply, as the editor keeps them.
    const std::string original("\x78\x03\x67\x48", 4);
    write_text("F.DAT", original);
    run_result exported = run("export F.DAT");
    EXPECT_EQ(exported.status, 0);
    EXPECT_NE(exported.out.find(";B[hh]XF[3]"), std::string::npos) << exported.out;
    EXPECT_NE(exported.out.find(";W[gg]XF[8]"), std::string::npos) << exported.out;
    ASSERT_EQ(run("export F.DAT -o F.sgf").status, 0);
    run_result imported = run("import F.sgf -o G.DAT");
    EXPECT_EQ(imported.status, 0);
    EXPECT_TRUE(imported.report.empty());
    EXPECT_EQ(read_text("G.DAT"), original);
}

TEST_F(ToolSgf, TheReadersTakeOnlyOrdinaryFilesOfAStatedSize) {
    ASSERT_EQ(std::system("rm -rf dir.sgf fifo.sgf big.sgf && mkdir dir.sgf && mkfifo fifo.sgf"), 0);
    // 256 MiB and one byte, sparse.
    ASSERT_EQ(std::system("truncate -s 268435457 big.sgf"), 0);
    copy_fixture("one_line.sgf");
    // A FIFO without a writer would block a plain open; it is refused at once.
    run_result r = run("import dir.sgf fifo.sgf big.sgf one_line.sgf -o OUT.DAT --force");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.report, (std::vector<std::string>{"tovrek-lib: dir.sgf: not an ordinary file",
                                                  "tovrek-lib: fifo.sgf: not an ordinary file",
                                                  "tovrek-lib: big.sgf: too big"}));
    EXPECT_EQ(read_text("OUT.DAT"), library_of(usual));
    // When no file could be read, nothing is written.
    for (const char* command : {"import dir.sgf", "games fifo.sgf"}) {
        r = run(std::string(command) + " -o NONE.DAT");
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.report.size(), 1u) << command;
        EXPECT_FALSE(std::ifstream("NONE.DAT").good()) << command;
    }
    // Under a small address space /dev/zero is refused, never read until
    // memory runs out, and a large file that does not fit is refused as such.
    // (An address-sanitized program cannot start under such a limit at all.)
#ifndef __SANITIZE_ADDRESS__
    ASSERT_EQ(std::system("truncate -s 100000000 large.sgf"), 0);
    const std::string limited = "ulimit -v 60000; " + tool_path;
    int raw = std::system((limited + " import /dev/zero -o Z.DAT >z.out 2>z.err").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);   // a file that could not be read, not an abort (134)
    EXPECT_EQ(read_text("z.err"), "tovrek-lib: /dev/zero: not an ordinary file\n");
    EXPECT_FALSE(std::ifstream("Z.DAT").good());
    raw = std::system((limited + " import large.sgf -o Z.DAT >z.out 2>z.err").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_text("z.err"), "tovrek-lib: large.sgf: not enough memory to read it\n");
    std::remove("large.sgf");
#endif
    std::remove("big.sgf");
}
