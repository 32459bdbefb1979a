// The rules of the game: the winner after a move under each rule, renju's
// fouls in positions with known answers (each kind, a double-four on one
// line, threes that are false because their extension is a foul or makes a
// five, threes stopped by the edge, fives that win whatever else they make),
// the shapes kept stone by stone against a board built afresh, and the
// forbidden map and the winner set against the plain judge of
// support/rules_oracle on many random positions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rules/rules.h"
#include "support/rules_oracle.h"

namespace {

// Clears first, so one board can serve several positions in turn. Black's stones go down before
// White's, with no regard for turns: the two lists may differ in length, and either may be "",
// which places nothing.
void set_up(rules_board* board, const char* black, const char* white) {
    board_clear(board);
    for (std::uint8_t s : squares_of(black)) board_place(board, s, STONE_BLACK);
    for (std::uint8_t s : squares_of(white)) board_place(board, s, STONE_WHITE);
}

std::uint8_t sq(const char* name) { return parse_square(name); }

// ---------------------------------------------------------------------------
// Names

TEST(RuleNames, EachRuleByItsNameAndNoOther) {
    // The round trip ties the two functions together: a rule number turned into its name and read
    // back must give the same number.
    for (int rule = 0; rule < RULE_COUNT; ++rule) EXPECT_EQ(rule_from_name(rule_name(rule)), rule);
    EXPECT_EQ(rule_from_name("RENJU"), RULE_RENJU);
    // "renj" and "renjuu" are one letter short of a good name and one letter over, so a comparison
    // that stops at the shorter of the two strings would be caught. The empty name has to give -1
    // too.
    for (const char* bad : {"", "renj", "renjuu", "gomoku", "free style", "exact"}) {
        EXPECT_EQ(rule_from_name(bad), -1) << bad;
    }
    EXPECT_STREQ(foul_name(FOUL_DOUBLE_THREE), "double-three");
    EXPECT_STREQ(foul_name(FOUL_DOUBLE_FOUR), "double-four");
    EXPECT_STREQ(foul_name(FOUL_OVERLINE), "overline");
    EXPECT_STREQ(foul_name(FOUL_NONE), "");
}

// ---------------------------------------------------------------------------
// The winner after a move

struct winner_case {
    const char* what;
    const char* black;
    const char* white;
    const char* last;   // the move judged, already among the stones
    // Indexed by the rule's number, so the order of the values must follow the order of the rule
    // constants. 0 is no winner, 1 is Black, 2 is White.
    int winner[RULE_COUNT];   // none, freestyle, standard, renju
};

// The last move need not be at the end of its line, nor be the mover's only line. With h8 in
// "black five beside a six", h3 to h8 is six down while f8 to j8 is exactly five across, and the
// five decides under standard and renju. A lone black six, c8 to h8, gives {0, 1, 0, 2}: under
// renju the overline loses the game for Black, so White is named.
const winner_case WINNERS[] = {
    {"black five across", "d8 e8 f8 g8 h8", "d9 e9 f9 g9", "h8", {0, 1, 1, 1}},
    {"black five down, last in the middle", "h4 h5 h6 h7 h8", "a1 a2 a3 a4", "h6", {0, 1, 1, 1}},
    {"black five on a diagonal", "d4 e5 f6 g7 h8", "a1 a2 a3 a4", "h8", {0, 1, 1, 1}},
    {"black five on the other diagonal", "d12 e11 f10 g9 h8", "a1 a2 a3 a4", "f10", {0, 1, 1, 1}},
    {"black five at the edge", "a1 b1 c1 d1 e1", "a3 b3 c3 d3", "a1", {0, 1, 1, 1}},
    {"four is no five", "e8 f8 g8 h8", "d9 e9 f9", "h8", {0, 0, 0, 0}},
    {"five broken by a gap", "d8 e8 f8 h8 i8", "d9 e9 f9 g9", "i8", {0, 0, 0, 0}},
    {"black six: freestyle wins, standard nobody, renju a foul", "c8 d8 e8 f8 g8 h8", "c9 d9 e9 f9 g9", "h8",
     {0, 1, 0, 2}},
    {"black six made in the middle", "c8 d8 e8 f8 g8 h8", "c9 d9 e9 f9 g9", "e8", {0, 1, 0, 2}},
    {"white five", "a1 a2 a3 a4 c1", "d8 e8 f8 g8 h8", "h8", {0, 2, 2, 2}},
    {"white six: freestyle and renju win, standard nobody", "a1 a2 a3 a4 c1 c3", "c8 d8 e8 f8 g8 h8", "h8",
     {0, 2, 0, 2}},
    {"black five beside a six of another line: the five wins", "h3 h4 h5 h6 h7 f8 g8 i8 j8 h8",
     "a1 a2 a3 a4 a5 a6 a7 a9 a10 a11", "h8", {0, 1, 1, 1}},
    {"black five with a double-four: the five wins", "d8 e8 f8 g8 h9 h10 h11 i9 j10 k11 h8",
     "a1 a2 a3 a4 a5 a6 a7 a9 a10", "h8", {0, 1, 1, 1}},
};

TEST(Winner, EachRuleOnTheTableOfPositions) {
    for (const winner_case& c : WINNERS) {
        rules_board board;
        std::vector<std::uint8_t> black = squares_of(c.black);
        std::vector<std::uint8_t> white = squares_of(c.white);
        set_up(&board, "", "");
        for (std::uint8_t s : black) board_place(&board, s, STONE_BLACK);
        for (std::uint8_t s : white) board_place(&board, s, STONE_WHITE);
        // One board serves the four rules, because the stones are placed without naming a rule;
        // the rule only enters when the winner is asked for.
        for (int rule = 0; rule < RULE_COUNT; ++rule) {
            EXPECT_EQ(winner_after(&board, sq(c.last), rule), c.winner[rule]) << c.what << " under " << rule_name(rule);
        }
    }
}

// ---------------------------------------------------------------------------
// Renju's fouls

struct foul_case {
    const char* what;
    const char* black;
    const char* white;
    // An empty point, unlike the last move of winner_case: the foul is judged before Black's stone
    // is put there.
    const char* point;
    int foul;
};

// Two fours can share a line. With i8 added to f8 h8 j8 l8, g8 would make the five f8 to j8 and k8
// the five h8 to l8, hence a double-four. With e8 there too, g8 would make six, e8 to j8, so only
// k8 still gives a five and one four is left. In the false threes, white f8 stops the four g8 to
// j8 from being open at both ends, so h8 i8 j8 can only grow through k8; if Black may not play k8,
// or k8 makes a five, the line is no three.
const foul_case FOULS[] = {
    // Overlines.
    {"six across", "f8 g8 h8 j8 k8", "", "i8", FOUL_OVERLINE},
    {"seven down", "h2 h3 h4 h6 h7 h8", "", "h5", FOUL_OVERLINE},
    {"six on a diagonal at the corner", "a1 b2 c3 e5 f6", "", "d4", FOUL_OVERLINE},
    {"six made next to a five's end", "c8 d8 e8 f8 g8", "", "h8", FOUL_OVERLINE},
    {"five blocked beyond: exactly five, no foul", "d8 e8 f8 g8 i9", "c8", "h8", FOUL_NONE},
    // Double-fours.
    {"two fours crossing", "i8 j8 k8 h9 h10 h11", "l8 h12", "h8", FOUL_DOUBLE_FOUR},
    {"two straight fours crossing", "i8 j8 k8 h9 h10 h11", "", "h8", FOUL_DOUBLE_FOUR},
    {"two fours on diagonals", "i9 j10 k11 g9 f10 e11", "l12 d12", "h8", FOUL_DOUBLE_FOUR},
    {"double-four on one line X.XXX.X", "f8 h8 j8 l8", "", "i8", FOUL_DOUBLE_FOUR},
    {"double-four on one line XX.XX.XX", "e8 f8 h8 k8 l8", "", "i8", FOUL_DOUBLE_FOUR},
    {"double-four on one line XXX.X.XXX", "d8 e8 f8 j8 k8 l8", "", "h8", FOUL_DOUBLE_FOUR},
    {"X.XXX.X with one end blocked by an overline: one four", "e8 f8 h8 j8 l8", "", "i8", FOUL_NONE},
    {"five with a double-four: no foul", "d8 e8 f8 g8 h9 h10 h11 i9 j10 k11", "", "h8", FOUL_NONE},
    {"five with a double-three: no foul", "d8 e8 f8 g8 h9 h10 i9 j10", "", "h8", FOUL_NONE},
    {"the same fours without the five", "e8 f8 g8 h9 h10 h11 i9 j10 k11", "", "h8", FOUL_DOUBLE_FOUR},
    {"four and three: allowed", "i8 j8 k8 h9 h10", "l8", "h8", FOUL_NONE},
    // Double-threes.
    {"two open threes crossing", "i8 j8 h9 h10", "", "h8", FOUL_DOUBLE_THREE},
    {"split three and open three", "i8 k8 h9 h10", "", "h8", FOUL_DOUBLE_THREE},
    {"two split threes on diagonals", "i9 k11 g9 e11", "", "h8", FOUL_DOUBLE_THREE},
    {"three threes", "i8 j8 h9 h10 i9 j10", "", "h8", FOUL_DOUBLE_THREE},
    {"one three closed by white: allowed", "i8 j8 h9 h10", "k8 g8", "h8", FOUL_NONE},
    {"three with one side closed still open the other way", "i8 j8 h9 h10", "f8", "h8", FOUL_DOUBLE_THREE},
    {"three that can only reach a four closed at both ends", "i8 j8 h9 h10", "g8 l8", "h8", FOUL_NONE},
    {"room for only five on the line: no three", "i8 j8 h9 h10", "e8 k8", "h8", FOUL_NONE},
    // Threes at the edge.
    {"three against the edge is no three", "a8 b8 c9 c10", "", "c8", FOUL_NONE},
    {"one point from the edge it is a three", "b8 c8 d9 d10", "", "d8", FOUL_DOUBLE_THREE},
    {"against the bottom edge", "h1 h2 i3 j3", "", "h3", FOUL_NONE},
    {"one point above the bottom edge", "h2 h3 i4 j4", "", "h4", FOUL_DOUBLE_THREE},
    {"against the corner on a diagonal", "a1 b2 c4 c5", "", "c3", FOUL_NONE},
    // False threes: the three's one extension is itself a foul, or a five.
    {"extension is an overline", "i8 j8 h9 h10 k6 k7 k9 k10 k11", "f8", "h8", FOUL_NONE},
    {"the same without the overline", "i8 j8 h9 h10 k6 k7", "f8", "h8", FOUL_DOUBLE_THREE},
    {"extension is a double-four", "i8 j8 h9 h10 k9 k10 k11 l7 m6 n5", "f8 k12 o4", "h8", FOUL_NONE},
    {"extension makes a five", "i8 j8 h9 h10 k4 k5 k6 k7", "f8 k3", "h8", FOUL_NONE},
    {"extension is a double-three, itself true", "i8 j8 h9 h10 k9 k10 l7 m6", "f8", "h8", FOUL_NONE},
};

TEST(Fouls, EachKindOnTheTableOfPositions) {
    for (const foul_case& c : FOULS) {
        rules_board board;
        set_up(&board, c.black, c.white);
        // Judging a point must leave the stones, the shapes and the hash as they were. The
        // comparison is byte by byte over the whole struct, so a trial stone not fully taken back
        // would show even when the foul returned is right.
        rules_board before = board;
        EXPECT_EQ(black_foul(&board, sq(c.point)), c.foul) << c.what;
        EXPECT_EQ(std::memcmp(&before, &board, sizeof board), 0) << c.what << ": the board was changed";
        // The plain judge agrees on every hand-made case.
        oracle_board o;
        // The same position is set up a second time on the oracle's own board. If the two judges
        // agree with each other but not with the table, the expected value in the table is the
        // first thing to check.
        oracle_clear(&o);
        for (std::uint8_t s : squares_of(c.black)) oracle_set(&o, s, ORACLE_BLACK);
        for (std::uint8_t s : squares_of(c.white)) oracle_set(&o, s, ORACLE_WHITE);
        EXPECT_EQ(oracle_foul(&o, sq(c.point)), c.foul) << c.what << " (the plain judge)";
    }
}

// The false three of h8 across, judged with h8 on the board: its one
// extension k8 then makes a four across and two threes (down and on the
// diagonal), a double-three; without h8, k8 is a double-three as well, with
// three threes.
TEST(Fouls, FalseThreeJudgedWithTheMovePlaced) {
    rules_board board;
    set_up(&board, "i8 j8 h9 h10 k9 k10 l7 m6", "f8");
    EXPECT_EQ(black_foul(&board, sq("h8")), FOUL_NONE);
    // With h8 down, i8 j8 and k8 join it into the four h8 to k8, where they would be a three
    // without it. The kind of shape across therefore depends on h8, and the question has to be
    // asked with the stone in place.
    board_place(&board, sq("h8"), STONE_BLACK);
    EXPECT_EQ(black_foul(&board, sq("k8")), FOUL_DOUBLE_THREE);
    // Exactly one four, the one across, so the double-three found just above comes from the other
    // two lines, k8 k9 k10 and k8 l7 m6.
    EXPECT_EQ(fours_made(&board, sq("k8"), STONE_BLACK, 1), 1);
    board_take_back(&board, sq("h8"));
    EXPECT_EQ(black_foul(&board, sq("k8")), FOUL_DOUBLE_THREE);
    // Taking the diagonal's m6 away makes k8 a four-three, which is allowed:
    // h8's three across is true again, and h8 a double-three.
    board_take_back(&board, sq("m6"));
    EXPECT_EQ(black_foul(&board, sq("h8")), FOUL_DOUBLE_THREE);
}

TEST(Fouls, WhiteAndOtherRulesHaveNone) {
    rules_board board;
    // For White, i8 makes six across, f8 to k8, and five down, i6 to i10. Renju's limits bind
    // Black alone, so the move stays allowed.
    set_up(&board, "a1 a3", "f8 g8 h8 j8 k8 i9 i10 i7 i6");
    EXPECT_TRUE(move_allowed(&board, sq("i8"), STONE_WHITE, RULE_RENJU));
    // The same six across, now in black. Only the combination of Black and renju refuses it; the
    // other rules, RULE_NONE among them, let it through.
    set_up(&board, "f8 g8 h8 j8 k8", "");
    EXPECT_FALSE(move_allowed(&board, sq("i8"), STONE_BLACK, RULE_RENJU));
    EXPECT_TRUE(move_allowed(&board, sq("i8"), STONE_BLACK, RULE_FREESTYLE));
    EXPECT_TRUE(move_allowed(&board, sq("i8"), STONE_BLACK, RULE_STANDARD));
    EXPECT_TRUE(move_allowed(&board, sq("i8"), STONE_BLACK, RULE_NONE));
}

TEST(Fouls, MapListsEveryForbiddenPoint) {
    rules_board board;
    // i8 an overline, l9 a double-three; the map is also compared with the
    // points judged one by one.
    set_up(&board, "f8 g8 h8 j8 k8 l10 l11 m9 n9", "a1");
    // One entry for each value a byte can hold, so a square is used as the index directly, with no
    // conversion. The numbers that are no square have entries too, and these must be 0.
    std::uint8_t fouls[256];
    int count = forbidden_map(&board, fouls);
    int seen = 0;
    for (int s = 0; s < 256; ++s) {
        // The test for a square comes first, so black_foul is not asked about numbers off the
        // board, nor about points that hold a stone. For both the map must hold 0.
        int want = is_square(s) && board.stone[s] == STONE_NONE ? black_foul(&board, static_cast<std::uint8_t>(s)) : 0;
        EXPECT_EQ(fouls[s], want) << s;
        seen += want != 0;
    }
    // The returned count must equal the number of entries that are not 0, so a caller may rely on
    // either.
    EXPECT_EQ(count, seen);
    EXPECT_EQ(fouls[sq("i8")], FOUL_OVERLINE);
    EXPECT_EQ(fouls[sq("l9")], FOUL_DOUBLE_THREE);
}

// ---------------------------------------------------------------------------
// The shapes kept stone by stone

TEST(Shapes, PlacedAndTakenBackEqualABoardBuiltAfresh) {
    // The fixed seed gives the same run of moves every time, so a failing step number can be
    // reached again.
    std::mt19937 rng(7);
    rules_board board;
    board_clear(&board);
    std::vector<std::uint8_t> on;
    for (int step = 0; step < 4000; ++step) {
        // About one step in three takes a stone off, and above 150 stones every step does. The
        // board thus never holds more than 151 of its 225 points, and the search for an empty
        // point below is sure to end.
        if (!on.empty() && (rng() % 3 == 0 || on.size() > 150)) {
            // Any stone may go, not just the last one placed. The shapes must come out right
            // whatever the order of taking back, which a plain undo of the last move would not
            // show.
            std::size_t k = rng() % on.size();
            board_take_back(&board, on[k]);
            on.erase(on.begin() + static_cast<long>(k));
        } else {
            std::uint8_t s;
            // Draws any byte and throws away those that are no square or are taken, so the empty
            // points are equally likely.
            do s = static_cast<std::uint8_t>(rng() % 256);
            while (!is_square(s) || board.stone[s] != STONE_NONE);
            board_place(&board, s, 1 + static_cast<int>(rng() % 2));
            on.push_back(s);
        }
        // Building a board afresh at every step would be slow; steps 0, 97, 194 and so on up to
        // 3977 give 42 comparisons. An error left behind in the shapes between two of them still
        // shows at the next, unless later moves happen to undo it.
        if (step % 97 != 0) continue;
        rules_board fresh;
        board_clear(&fresh);
        // The fresh board sees only the stones still standing, never those that came and went, so
        // whatever a take back leaves behind makes the two differ. The colour is read from the
        // board under test, since the list holds squares alone.
        for (std::uint8_t s : on) board_place(&fresh, s, board.stone[s]);
        ASSERT_EQ(std::memcmp(fresh.shape, board.shape, sizeof board.shape), 0) << "after step " << step;
        ASSERT_EQ(fresh.hash, board.hash);
        ASSERT_EQ(fresh.stones, board.stones);
    }
}

TEST(Shapes, StepsStayOnTheBoard) {
    struct step_case {
        const char* from;
        int direction, steps;
        const char* to;   // "" off the board
    };
    // The cases fix the four directions: 0 goes right, 1 down, 2 right and down, 3 left and down,
    // and negative steps run the other way. Five steps back along direction 2 take j10 to e15,
    // just on the board, while from k13 they would end at row 18.
    const step_case cases[] = {
        {"h8", 0, 1, "i8"}, {"h8", 1, 1, "h7"}, {"h8", 2, 1, "i7"}, {"h8", 3, 1, "g7"},
        {"o8", 0, 1, ""},   {"a8", 0, -1, ""},  {"h1", 1, 1, ""},   {"h15", 1, -1, ""},
        {"a1", 3, -1, "b2"}, {"o15", 2, -5, ""}, {"k13", 2, -5, ""}, {"j10", 2, -5, "e15"},
        {"h8", 0, 7, "o8"}, {"h8", 0, 8, ""},
    };
    for (const step_case& c : cases) {
        // 0 is the answer for a step off the board, which works because no square has that number.
        std::uint8_t want = c.to[0] ? sq(c.to) : 0;
        EXPECT_EQ(board_step(sq(c.from), c.direction, c.steps), want) << c.from << " " << c.direction << " " << c.steps;
    }
}

// ---------------------------------------------------------------------------
// Against the plain judge on random positions

// A random position: stones crowded into a box somewhere on the board (near
// an edge as often as not), black somewhat more often than white, so that
// fours, threes and fouls are common.
void random_position(std::mt19937& rng, rules_board* board, oracle_board* o) {
    board_clear(board);
    oracle_clear(o);
    int w = 5 + static_cast<int>(rng() % 8);
    int h = 5 + static_cast<int>(rng() % 8);
    // The box always fits: with a width of 12 the first column is 1 to 4, so the last is at most
    // 15. The height is treated alike.
    int x0 = 1 + static_cast<int>(rng() % (16 - w));
    int y0 = 1 + static_cast<int>(rng() % (16 - h));
    // This is the number of draws, not of stones: a draw that hits a taken point is skipped. A box
    // of 5 by 5 gets 6 to 17 draws, one of 12 by 12 gets 6 to 77.
    int stones = 6 + static_cast<int>(rng() % (w * h / 2));
    int black_share = 55 + static_cast<int>(rng() % 25);
    for (int k = 0; k < stones; ++k) {
        std::uint8_t s = square_at(x0 + static_cast<int>(rng() % w), y0 + static_cast<int>(rng() % h));
        if (board->stone[s] != STONE_NONE) continue;
        int stone = static_cast<int>(rng() % 100) < black_share ? STONE_BLACK : STONE_WHITE;
        board_place(board, s, stone);
        // The rules' colour goes straight to the oracle, so the STONE_ and ORACLE_ constants must
        // keep equal values. The two boards must get the same stones, or the comparisons built on
        // them mean nothing.
        oracle_set(o, s, stone);
    }
}

TEST(Oracle, ForbiddenMapAgreesOnRandomPositions) {
    std::mt19937 rng(2027);
    // Counts the answers by kind, with the foul's number as the index. Without the check at the
    // end, the test could pass on positions that hardly ever contain a foul.
    int kinds[4] = {0, 0, 0, 0};
    for (int round = 0; round < 3000; ++round) {
        rules_board board;
        oracle_board o;
        random_position(rng, &board, &o);
        std::uint8_t fouls[256];
        forbidden_map(&board, fouls);
        for (int s = 1; s <= LAST_SQUARE; ++s) {
            if (!is_square(s) || board.stone[s] != STONE_NONE) continue;
            int want = oracle_foul(&o, static_cast<std::uint8_t>(s));
            ASSERT_EQ(fouls[s], want) << "round " << round << " square " << s;
            kinds[want]++;
        }
    }
    // The positions tried hold every kind, many times over.
    for (int kind = 1; kind < 4; ++kind) EXPECT_GT(kinds[kind], 200) << foul_name(kind);
}

TEST(Oracle, WinnerAndFivesAgreeOnRandomPositions) {
    std::mt19937 rng(15);
    int wins = 0;
    for (int round = 0; round < 3000; ++round) {
        rules_board board;
        oracle_board o;
        random_position(rng, &board, &o);
        for (int s = 1; s <= LAST_SQUARE; ++s) {
            if (!is_square(s) || board.stone[s] != STONE_NONE) continue;
            std::uint8_t p = static_cast<std::uint8_t>(s);
            for (int rule = RULE_FREESTYLE; rule <= RULE_RENJU; ++rule) {
                for (int side = STONE_BLACK; side <= STONE_WHITE; ++side) {
                    // The point is still empty here: makes_five answers for a stone that would be
                    // put there. Both colours are asked under each rule because the same six in a
                    // row counts differently, as a win for White and not for Black under renju.
                    ASSERT_EQ(makes_five(&board, p, side, rule), oracle_makes_five(&o, p, side, rule));
                }
            }
            // Playing the move on both boards is done for one square in seven, and the remainder
            // moves on with the round: round 0 takes 7, 14 and so on, round 1 takes 1, 8, 15.
            // Seven rounds in a row cover every square number.
            if (s % 7 != round % 7) continue;
            int side = 1 + static_cast<int>(rng() % 2);
            board_place(&board, p, side);
            oracle_set(&o, p, side);
            for (int rule = RULE_FREESTYLE; rule <= RULE_RENJU; ++rule) {
                int winner = winner_after(&board, p, rule);
                ASSERT_EQ(winner, oracle_winner(&o, p, rule)) << "round " << round << " rule " << rule;
                // Counted once for each rule, so a plain five adds 3.
                wins += winner != 0;
            }
            // Both boards have to go back to the same position before the next square, since the
            // loop goes on with them.
            board_take_back(&board, p);
            oracle_set(&o, p, ORACLE_EMPTY);
        }
    }
    EXPECT_GT(wins, 300);
}

}  // namespace
