// The search of continuous fours: puzzles of 3 to 15 attacker moves for
// both sides under all three rules, each line checked move by move by the
// plain judge (support/rules_oracle) and no shorter line found; the rules'
// own cases by hand (a black VCF that runs into a foul, white's win by a
// block black may not play, the defender's fives, six that is no five); the
// budget and the stop; and the search set against the plain judge's
// depth-first search on random positions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rules/rules.h"
#include "rules/vcf.h"
#include "support/rules_oracle.h"

namespace {

struct position {
    rules_board board;
    oracle_board oracle;
};

void set_up(position* p, const char* black, const char* white) {
    board_clear(&p->board);
    oracle_clear(&p->oracle);
    for (std::uint8_t s : squares_of(black)) {
        board_place(&p->board, s, STONE_BLACK);
        oracle_set(&p->oracle, s, ORACLE_BLACK);
    }
    for (std::uint8_t s : squares_of(white)) {
        board_place(&p->board, s, STONE_WHITE);
        oracle_set(&p->oracle, s, ORACLE_WHITE);
    }
}

std::string line_text(const vcf_result& r) {
    std::string text;
    for (int k = 0; k < r.length; ++k) {
        char name[4];
        square_name(r.line[k], name);
        if (k > 0) text.push_back(' ');
        text.append(name);
    }
    return text;
}

struct searcher {
    vcf_table table;
    searcher() { EXPECT_TRUE(vcf_table_make(&table, 16)); }
    ~searcher() { vcf_table_free(&table); }
    vcf_result run(rules_board* board, int attacker, int rule, int depth, long nodes = 2000000) {
        vcf_limits limits{depth, nodes, nullptr, nullptr};
        vcf_result r;
        rules_board before = *board;
        vcf_search(board, attacker, rule, &limits, &table, &r);
        EXPECT_EQ(std::memcmp(&before, board, sizeof before), 0) << "the board was changed";
        return r;
    }
};

// ---------------------------------------------------------------------------
// Puzzles

struct puzzle {
    int rule;
    int attacker;
    int moves;   // the shortest VCF's attacker moves
    const char* black;
    const char* white;
};

// Found among random positions by a search deeper than 15 and kept where
// the line the search gave was a valid VCF by the plain judge; the shortest
// length is checked below again (no VCF one move shorter, searched whole).
const puzzle PUZZLES[] = {
#include "vcf_puzzles.inc"
};

TEST(VcfPuzzles, ShortestLineFoundAndValid) {
    searcher s;
    int covered[RULE_COUNT][3][16] = {};
    for (const puzzle& p : PUZZLES) {
        position pos;
        set_up(&pos, p.black, p.white);
        std::string what = std::string(rule_name(p.rule)) + (p.attacker == STONE_BLACK ? " black " : " white ") +
                           std::to_string(p.moves) + ": " + p.black + " / " + p.white;
        vcf_result r = s.run(&pos.board, p.attacker, p.rule, 15);
        ASSERT_TRUE(r.found) << what;
        EXPECT_EQ(r.moves, p.moves) << what;
        EXPECT_EQ(r.length, 2 * r.moves - 1) << what;
        std::vector<std::uint8_t> line(r.line, r.line + r.length);
        std::string why;
        EXPECT_TRUE(oracle_vcf_line_valid(&pos.oracle, p.attacker, p.rule, line, &why)) << what << ": " << why
                                                                                          << " in " << line_text(r);
        vcf_result shorter = s.run(&pos.board, p.attacker, p.rule, p.moves - 1);
        EXPECT_FALSE(shorter.found) << what;
        EXPECT_FALSE(shorter.stopped) << what;
        EXPECT_EQ(shorter.depth_done, p.moves - 1) << what;
        // The plain depth-first search agrees where it is quick enough.
        if (p.moves <= 5) {
            EXPECT_TRUE(oracle_vcf_exists(&pos.oracle, p.attacker, p.rule, p.moves)) << what;
            EXPECT_FALSE(oracle_vcf_exists(&pos.oracle, p.attacker, p.rule, p.moves - 1)) << what;
        }
        covered[p.rule][p.attacker][p.moves] = 1;
    }
    for (int rule = RULE_FREESTYLE; rule <= RULE_RENJU; ++rule)
        for (int side = STONE_BLACK; side <= STONE_WHITE; ++side)
            for (int moves = 3; moves <= 15; ++moves)
                EXPECT_TRUE(covered[rule][side][moves]) << rule_name(rule) << " side " << side << " in " << moves;
}

// ---------------------------------------------------------------------------
// The rules' own cases

struct rule_case {
    const char* what;
    const char* black;
    const char* white;
    int attacker;
    int moves[RULE_COUNT];   // the shortest VCF under each rule, 0 none
    const char* first[RULE_COUNT];   // its first moves, where only one line is that short ("" any)
};

const rule_case RULE_CASES[] = {
    {"black's double-four wins but is a foul under renju", "i8 j8 k8 h9 h10 h11", "l8 h12", STONE_BLACK,
     {0, 2, 2, 0}, {"", "h8", "h8", ""}},
    {"black's only five point is a six", "f8 g8 h8 i8 k8", "e8", STONE_BLACK, {0, 1, 0, 0}, {"", "j8", "", ""}},
    {"white's six is a five under renju, not under standard", "a1 a3 c1", "a9 b9 c9 d9 f9", STONE_WHITE,
     {0, 1, 0, 1}, {"", "e9", "", "e9"}},
    {"white wins when black's only block is an overline", "e8 f8 g8 i8 j8 h7 h13", "h9 h10 h11", STONE_WHITE,
     {0, 0, 0, 1}, {"", "", "", "h12"}},
    {"white wins when black's only block is a double-four", "e8 f8 g8 h5 h6 h7 m13", "i9 j10 k11", STONE_WHITE,
     {0, 2, 2, 1}, {"", "h8", "h8", ""}},
    {"the defender's four must be stopped by a four", "i8 j8 k8 a6 a7 a8", "a1 a2 a3 a4 o15", STONE_BLACK,
     {0, 3, 3, 3}, {"", "a5 a9", "a5 a9", "a5 a9"}},
    {"the defender's four and no four to stop it", "i8 j8 k8", "a1 a2 a3 a4 o15", STONE_BLACK, {0, 0, 0, 0},
     {"", "", "", ""}},
    {"two fours of the defender: lost", "i8 j8 k8 a6 a7 a8", "a1 a2 a3 a4 o1 o2 o3 o4", STONE_BLACK, {0, 0, 0, 0},
     {"", "", "", ""}},
    {"the attacker's five comes first", "i8 j8 k8 l8", "a1 a2 a3 a4 o1 o2 o3 o4", STONE_BLACK, {0, 1, 1, 1},
     {"", "", "", ""}},
    {"an open three is a VCF of two", "h8 i8 j8", "a1", STONE_BLACK, {0, 2, 2, 2}, {"", "", "", ""}},
    {"two stones make no four", "h8 j8", "a1", STONE_BLACK, {0, 0, 0, 0}, {"", "", "", ""}},
};

TEST(VcfRules, EachRuleOnTheTableOfCases) {
    searcher s;
    for (const rule_case& c : RULE_CASES) {
        position pos;
        set_up(&pos, c.black, c.white);
        for (int rule = 0; rule < RULE_COUNT; ++rule) {
            std::string what = std::string(c.what) + " under " + rule_name(rule);
            vcf_result r = s.run(&pos.board, c.attacker, rule, 15);
            EXPECT_FALSE(r.stopped) << what;
            EXPECT_EQ(r.found ? r.moves : 0, c.moves[rule]) << what << ": " << line_text(r);
            if (r.found && c.first[rule][0] != '\0') {
                EXPECT_EQ(line_text(r).rfind(c.first[rule], 0), 0u) << what << ": " << line_text(r);
            }
            if (!r.found || rule == RULE_NONE) continue;
            std::vector<std::uint8_t> line(r.line, r.line + r.length);
            std::string why;
            EXPECT_TRUE(oracle_vcf_line_valid(&pos.oracle, c.attacker, rule, line, &why)) << what << ": " << why;
        }
    }
}

// The last move of white's win by a forbidden block is the four itself.
TEST(VcfRules, ForbiddenBlockEndsTheLineOnTheFour) {
    searcher s;
    position pos;
    set_up(&pos, "e8 f8 g8 i8 j8 h7 h13", "h9 h10 h11");
    vcf_result r = s.run(&pos.board, STONE_WHITE, RULE_RENJU, 15);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(line_text(r), "h12");
    EXPECT_EQ(black_foul(&pos.board, parse_square("h8")), FOUL_OVERLINE);
}

// ---------------------------------------------------------------------------
// The budget and the stop

int stop_now(void* context) { return ++*static_cast<int*>(context) > 0; }

TEST(VcfLimits, BudgetAndStopEndTheSearch) {
    searcher s;
    const puzzle* deepest = &PUZZLES[0];
    for (const puzzle& p : PUZZLES) if (p.moves > deepest->moves) deepest = &p;
    position pos;
    set_up(&pos, deepest->black, deepest->white);
    vcf_result whole = s.run(&pos.board, deepest->attacker, deepest->rule, 15);
    ASSERT_TRUE(whole.found);
    ASSERT_GT(whole.nodes, 100);
    vcf_result cut = s.run(&pos.board, deepest->attacker, deepest->rule, 15, whole.nodes / 4);
    EXPECT_FALSE(cut.found);
    EXPECT_TRUE(cut.stopped);
    EXPECT_LT(cut.depth_done, deepest->moves - 1);
    EXPECT_LE(cut.nodes, whole.nodes / 4 + 1);
    int asked = 0;
    vcf_limits limits{15, 100000000, stop_now, &asked};
    vcf_result stopped;
    vcf_search(&pos.board, deepest->attacker, deepest->rule, &limits, &s.table, &stopped);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.found);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stopped.nodes, 1);
}

// A search that cut no line short at some depth has its answer for every
// depth: the deepening ends there.
TEST(VcfLimits, NoLineCutShortEndsTheDeepening) {
    searcher s;
    position pos;
    set_up(&pos, "h8 j8 a1 c3", "b2 n14");
    vcf_result r = s.run(&pos.board, STONE_BLACK, RULE_FREESTYLE, 15);
    EXPECT_FALSE(r.found);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.nodes, 1);
    EXPECT_EQ(r.depth_done, 15);
    // One four that white stops, and nothing after it: two iterations.
    set_up(&pos, "h8 i8 j8", "g8 a1");
    r = s.run(&pos.board, STONE_BLACK, RULE_FREESTYLE, 15);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.depth_done, 15);
    EXPECT_LT(r.nodes, 10);
}

// ---------------------------------------------------------------------------
// Against the plain judge's depth-first search

TEST(VcfOracle, FoundWithinDepthAgreesOnRandomPositions) {
    std::mt19937 rng(99);
    searcher s;
    int found = 0, tried = 0;
    for (int round = 0; round < 600; ++round) {
        position pos;
        board_clear(&pos.board);
        oracle_clear(&pos.oracle);
        int w = 6 + static_cast<int>(rng() % 6), h = 6 + static_cast<int>(rng() % 6);
        int x0 = 1 + static_cast<int>(rng() % (16 - w)), y0 = 1 + static_cast<int>(rng() % (16 - h));
        int stones = 8 + static_cast<int>(rng() % (w * h / 3));
        int attacker = 1 + static_cast<int>(rng() % 2);
        for (int k = 0; k < stones; ++k) {
            std::uint8_t q = square_at(x0 + static_cast<int>(rng() % w), y0 + static_cast<int>(rng() % h));
            if (pos.board.stone[q] != STONE_NONE) continue;
            int stone = rng() % 100 < 55 ? attacker : stone_other(attacker);
            board_place(&pos.board, q, stone);
            oracle_set(&pos.oracle, q, stone);
        }
        int rule = RULE_FREESTYLE + static_cast<int>(rng() % 3);
        int depth = 1 + static_cast<int>(rng() % 4);
        vcf_result r = s.run(&pos.board, attacker, rule, depth);
        ASSERT_FALSE(r.stopped);
        ASSERT_EQ(r.found, oracle_vcf_exists(&pos.oracle, attacker, rule, depth))
            << "round " << round << " rule " << rule_name(rule) << " depth " << depth;
        found += r.found;
        tried++;
    }
    EXPECT_GT(found, tried / 10);
    EXPECT_LT(found, tried - tried / 10);
}

}  // namespace
