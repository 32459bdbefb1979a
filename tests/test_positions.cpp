// The position index and key T: transpositions by move order and by each of
// the eight symmetries, none, several with their places and the wrap-round,
// keys that collide, the index built anew after every change and only then,
// and the index against the slow way on a tree full of transpositions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/tree_commands.h"
#include "state/state.h"
#include "app/position_command.h"
#include "files/reader.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "library/positions.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/library_shapes.h"
#include "support/position_oracle.h"
#include "tool/tool.h"

namespace {

std::uint8_t S(const char* name) { return parse_square(name); }

std::vector<std::uint8_t> squares(std::initializer_list<const char*> names) {
    std::vector<std::uint8_t> out;
    for (const char* name : names) out.push_back(S(name));
    return out;
}

// A line added below the root, the root's h8 not among the squares.
void add_squares(const std::vector<std::uint8_t>& line) {
    stand_at_root();
    for (std::uint8_t s : line) add_or_go(s);
}

// The current line set to root + squares, which must all be in the library.
void stand_on(const std::vector<std::uint8_t>& line) {
    stand_at_root();
    for (std::uint8_t s : line) {
        go_child(s);
        ASSERT_EQ(lib_pool[the_index].pos, s);
    }
}

std::vector<std::uint8_t> line_now() {
    std::vector<std::uint8_t> out;
    for (int k = 2; k <= move_count; ++k) out.push_back(lib_pool[move_path[k]].pos);
    return out;
}

std::string row(int r) { return test_row_text(r, 50); }

// Key T through the command loop, as typed.
void press_t() {
    harness_keys("t");
}

class Positions : public ::testing::Test {
protected:
    void SetUp() override {
        harness_fresh_dir();
        harness_open("T");
        update_mode = 1;
    }
    void TearDown() override { lib_positions.key_mask = ~std::uint64_t{0}; }
};

const std::vector<std::uint8_t> LINE_A = squares({"g9", "i9", "h10"});
const std::vector<std::uint8_t> LINE_B = squares({"h10", "i9", "g9"});

TEST_F(Positions, MoveOrdersOfOnePositionAreFound) {
    add_squares(LINE_A);
    add_squares(LINE_B);
    stand_on(LINE_B);                  // pre-order: the h10 line comes first
    press_t();
    EXPECT_EQ(line_now(), LINE_A);
    EXPECT_EQ(row(17), "Same position 2 of 2");
    EXPECT_EQ(row(18), "as played");
    EXPECT_EQ(square_at(cursor_x, cursor_y), S("h10")) << "the cursor on the line's last move";
    press_t();
    EXPECT_EQ(line_now(), LINE_B) << "round to the first";
    EXPECT_EQ(row(17), "Same position 1 of 2");
    press_t();
    harness_keys("b");
    EXPECT_EQ(line_now(), squares({"g9", "i9"})) << "B takes back the new line's own last move";
}

TEST_F(Positions, KeyWorksInBothModesAndChangesNothing) {
    add_squares(LINE_A);
    add_squares(LINE_B);
    modified = 0;
    for (int mode = 0; mode < 2; ++mode) {
        update_mode = static_cast<std::uint16_t>(mode);
        stand_on(LINE_A);
        harness_keys("T");
        EXPECT_EQ(line_now(), LINE_B) << "mode " << mode;
        EXPECT_EQ(update_mode, mode);
        EXPECT_EQ(modified, 0);
    }
    EXPECT_EQ(library_check(), "");
}

TEST_F(Positions, NoOtherLineLeavesTheLine) {
    add_squares(LINE_A);
    add_squares(squares({"h10", "i9", "j8"}));
    stand_on(squares({"g9", "i9"}));
    cursor_x = 3;
    cursor_y = 4;
    press_t();
    EXPECT_EQ(row(17), "No other line");
    EXPECT_EQ(line_now(), squares({"g9", "i9"}));
    EXPECT_EQ(cursor_x, 3);
    EXPECT_EQ(cursor_y, 4);
    stand_at_root();
    press_t();
    EXPECT_EQ(row(17), "No other line") << "the root alone stands on one stone";
    EXPECT_EQ(move_count, 1);
}

TEST_F(Positions, SymmetryNamesAndDirections) {
    struct sym_case {
        int symmetry;
        const char* name;
        const char* from;
        const char* to;
    };
    // Turns are clockwise on the board as drawn, row 15 at the top.
    const sym_case cases[] = {
        {0, "as played", "i9", "i9"},
        {1, "turned 90", "i8", "h7"},
        {2, "turned 180", "i9", "g7"},
        {3, "turned 270", "i8", "h9"},
        {4, "mirrored left-right", "i9", "g9"},
        {5, "mirrored top-bottom", "i9", "i7"},
        {6, "mirrored on a15-o1", "o15", "a1"},
        {7, "mirrored on a1-o15", "a15", "o1"},
    };
    for (const sym_case& c : cases) {
        EXPECT_STREQ(symmetry_name(c.symmetry), c.name);
        EXPECT_EQ(symmetric_square(c.symmetry, S(c.from)), S(c.to)) << c.name;
        EXPECT_EQ(oracle_symmetric(c.symmetry, S(c.from)), S(c.to)) << c.name;
        EXPECT_EQ(symmetric_square(c.symmetry, CENTRE_POS), CENTRE_POS) << c.name;
    }
    for (int s = 0; s < SYMMETRIES; ++s)
        for (int square = 0; square < 256; ++square)
            EXPECT_EQ(symmetric_square(s, static_cast<std::uint8_t>(square)) == 0, square % 16 == 0 || square > 239)
                << s << " " << square;
}

// One line, and the same position turned by each symmetry and played in
// another order. Its first player's stones h8 and j9 are the same position
// under no symmetry but the identity, so each form is found under its own.
TEST_F(Positions, EachOfTheEightSymmetries) {
    const std::vector<std::uint8_t> base = squares({"i8", "j9", "g6"});
    for (int s = 0; s < SYMMETRIES; ++s) {
        SCOPED_TRACE(symmetry_name(s));
        harness_fresh_dir();
        harness_open("T");
        add_squares(base);
        std::vector<std::uint8_t> turned;
        for (std::uint8_t q : base) turned.push_back(symmetric_square(s, q));
        std::swap(turned[0], turned[2]);   // the second player's two stones the other way round
        add_squares(turned);
        stand_on(base);
        std::uint32_t rank_base = rank_of_line();
        stand_on(turned);
        int turned_first = rank_of_line() < rank_base;
        stand_on(base);
        press_t();
        EXPECT_EQ(line_now(), turned);
        EXPECT_EQ(row(17), turned_first ? "Same position 1 of 2" : "Same position 2 of 2");
        EXPECT_EQ(row(18), symmetry_name(s));
        press_t();
        EXPECT_EQ(line_now(), base);
        int back = s == 1 ? 3 : s == 3 ? 1 : s;   // the way back turns the other way
        EXPECT_EQ(row(18), symmetry_name(back));
    }
}

// Four lines to one position of five stones: three move orders and a
// mirrored one; T steps through them in pre-order and wraps round.
TEST_F(Positions, SeveralLinesWithTheirPlacesAndTheWrapRound) {
    const std::vector<std::vector<std::uint8_t>> orders = {
        squares({"g9", "i9", "h10", "j10"}),
        squares({"h10", "i9", "g9", "j10"}),
        squares({"g9", "j10", "h10", "i9"}),
        squares({"i9", "g9", "h10", "f10"}),   // the first mirrored left-right
    };
    for (const auto& line : orders) add_squares(line);
    add_squares(squares({"g9", "i9", "h10", "j11"}));   // a neighbour, never reached
    // Their places in pre-order, found from their ranks.
    std::vector<std::pair<std::uint32_t, std::size_t>> by_rank;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        stand_on(orders[i]);
        by_rank.push_back({rank_of_line(), i});
    }
    std::sort(by_rank.begin(), by_rank.end());
    stand_on(orders[by_rank[0].second]);
    for (int step = 0; step < 5; ++step) {
        std::size_t expect = static_cast<std::size_t>(step + 1) % orders.size();
        press_t();
        EXPECT_EQ(line_now(), orders[by_rank[expect].second]) << "step " << step;
        EXPECT_EQ(row(17), "Same position " + std::to_string(expect + 1) + " of 4") << "step " << step;
    }
}

// Every key made the same: positions that only share a key are told apart
// stone by stone, and the transposition is still found.
TEST_F(Positions, CollidingKeysNeverSendToAnotherPosition) {
    lib_positions.key_mask = 0;
    add_squares(LINE_A);
    add_squares(squares({"h10", "i9", "j8"}));
    add_squares(squares({"g9", "i9", "j8"}));
    stand_on(squares({"h10", "i9", "j8"}));
    press_t();
    EXPECT_EQ(row(17), "No other line");
    EXPECT_EQ(line_now(), squares({"h10", "i9", "j8"}));
    add_squares(LINE_B);
    stand_on(LINE_B);
    press_t();
    EXPECT_EQ(line_now(), LINE_A);
    EXPECT_EQ(row(17), "Same position 2 of 2");
    EXPECT_EQ(positions_distinct(0), oracle_distinct(0));
    EXPECT_EQ(positions_distinct(1), oracle_distinct(1));
}

// A game's stones, not a line of the library: turned by each symmetry, each
// side's stones in another order, they find every line to their position,
// lowest rank last, with the symmetry that turns them into the line's own;
// with every key the same too; and a position one stone off finds none.
struct stones_found {
    std::vector<std::pair<std::uint32_t, int>> members;
};

int note_stones_member(void* context, std::uint32_t rank, int symmetry) {
    static_cast<stones_found*>(context)->members.push_back({rank, symmetry});
    return 1;
}

TEST_F(Positions, StonesOfAGameFindEveryLineToTheirPosition) {
    add_squares(LINE_A);
    add_squares(LINE_B);
    add_squares(squares({"g9", "i9", "j8"}));   // shares three of the four stones
    std::vector<std::uint32_t> ranks;
    for (const auto& line : {LINE_A, LINE_B}) {
        stand_on(line);
        ranks.push_back(rank_of_line());
    }
    std::sort(ranks.rbegin(), ranks.rend());
    for (std::uint64_t mask : {~std::uint64_t{0}, std::uint64_t{0}}) {
        lib_positions.key_mask = mask;
        for (int s = 0; s < SYMMETRIES; ++s) {
            SCOPED_TRACE(std::string(symmetry_name(s)) + (mask == 0 ? ", every key the same" : ""));
            // h8 g9 i9 h10 turned, black's stones and white's each the other way round.
            std::uint8_t game[5] = {0, symmetric_square(s, S("i9")), symmetric_square(s, S("h10")),
                                    symmetric_square(s, S("h8")), symmetric_square(s, S("g9"))};
            stones_found found;
            ASSERT_EQ(positions_of_stones(game, 4, note_stones_member, &found), 1);
            ASSERT_EQ(found.members.size(), 2u);
            for (std::size_t m = 0; m < found.members.size(); ++m) {
                auto [rank, symmetry] = found.members[m];
                EXPECT_EQ(rank, ranks[m]);
                // The symmetry takes each given stone onto one of the rank's own side.
                std::uint8_t line[MAX_LINE + 1];
                ASSERT_EQ(line_squares_of_rank(rank, line), 4);
                for (int k = 1; k <= 4; ++k) {
                    std::uint8_t q = symmetric_square(symmetry, game[k]);
                    EXPECT_TRUE(q == line[k % 2 == 1 ? 1 : 2] || q == line[k % 2 == 1 ? 3 : 4]) << "stone " << k;
                }
            }
            game[4] = symmetric_square(s, S("j8"));   // white's j8 for g9: black's i9 h8 are another line's
            stones_found none;
            positions_of_stones(game, 4, note_stones_member, &none);
            EXPECT_TRUE(none.members.empty());
        }
    }
}

// The index is built on the first T after each kind of change, and not again
// while nothing changed; what T finds is the library as it is now.
TEST_F(Positions, IndexIsDroppedOnEveryChange) {
    add_squares(LINE_A);
    stand_on(LINE_A);
    press_t();
    EXPECT_EQ(row(17), "No other line");
    std::uint32_t builds = positions_builds();
    press_t();
    stand_at_root();
    press_t();
    EXPECT_EQ(positions_builds(), builds) << "nothing changed";

    auto t_at_a = [&](const char* change, const char* expect) {
        stand_on(LINE_A);
        press_t();
        EXPECT_EQ(positions_builds(), builds + 1) << change;
        EXPECT_EQ(row(17), expect) << change;
        builds = positions_builds();
    };
    add_squares(LINE_B);                                  // moves added
    t_at_a("added moves", "Same position 1 of 2");

    stand_on(LINE_B);
    delete_command();                                     // a move deleted
    t_at_a("a deleted move", "No other line");

    // A merge of a table holding line B.
    std::vector<std::uint8_t> table = {120, 0, S("h10"), 0, S("i9"), 0, S("g9"), 0x40};
    lf_file* reading = lf_open_read_memory(table.data(), table.size());
    read_library_stream(reading);
    t_at_a("a merge", "Same position 1 of 2");

    read_library_stream(lf_open_read_memory(table.data(), table.size()));      // the same again adds nothing
    stand_on(LINE_A);
    press_t();
    EXPECT_EQ(positions_builds(), builds) << "a merge that added nothing";

    add_or_go(S("j10"));                                  // a move added below A
    t_at_a("a move added below", "Same position 1 of 2");
    add_or_go(S("j10"));                                  // and then only followed
    back_one();
    press_t();
    EXPECT_EQ(positions_builds(), builds) << "a move followed";

    // A load: the library reset, then the file read.
    fresh_library();
    std::vector<std::uint8_t> only_a = {120, 0, S("g9"), 0, S("i9"), 0, S("h10"), 0x40};
    read_library_stream(lf_open_read_memory(only_a.data(), only_a.size()));
    t_at_a("a load", "No other line");

    fresh_library();                                          // a reset alone
    add_or_go(CENTRE_POS);
    stand_at_root();
    press_t();
    EXPECT_EQ(positions_builds(), builds + 1) << "a reset";
    EXPECT_EQ(position_ranks(), 1u);
}

// A tree of short lines over the squares round the centre: many move
// orders and many turned forms. At every node T does what the slow way says.
void grow_transpositions(int lines, unsigned seed) {
    std::mt19937 g(seed);
    for (int l = 0; l < lines; ++l) {
        stand_at_root();
        int length = 2 + static_cast<int>(g() % 5);
        for (int k = 0; k < length; ++k) {
            int x = 6 + static_cast<int>(g() % 5);
            int y = 6 + static_cast<int>(g() % 5);
            std::uint8_t square = square_at(x, y);
            if (on_line(square)) continue;
            add_or_go(square);
        }
    }
}

void expect_t_as_the_slow_way() {
    for (const std::vector<std::uint32_t>& line : oracle_lines()) {
        move_count = static_cast<std::uint16_t>(line.size());
        for (std::size_t k = 0; k < line.size(); ++k) move_path[k + 1] = line[k];
        the_index = line.back();
        oracle_answer want = oracle_same_position();
        same_position_command();
        if (want.n < 2) {
            ASSERT_EQ(row(17), "No other line");
            ASSERT_EQ(the_index, line.back());
            continue;
        }
        std::vector<std::uint32_t> got(move_path + 1, move_path + 1 + move_count);
        ASSERT_EQ(got, want.line);
        ASSERT_EQ(row(17), "Same position " + std::to_string(want.k) + " of " + std::to_string(want.n));
        ASSERT_EQ(row(18), symmetry_name(want.symmetry));
    }
}

TEST_F(Positions, EveryNodeAsTheSlowWaySays) {
    grow_transpositions(250, 19);
    ASSERT_EQ(library_check(), "");
    ASSERT_GT(lib_used, 300u);
    EXPECT_LT(oracle_distinct(1), oracle_distinct(0)) << "the tree holds turned forms";
    EXPECT_LT(oracle_distinct(0), lib_used) << "the tree holds move orders";
    expect_t_as_the_slow_way();
    EXPECT_EQ(positions_distinct(0), oracle_distinct(0));
    EXPECT_EQ(positions_distinct(1), oracle_distinct(1));
}

TEST_F(Positions, EveryNodeAsTheSlowWaySaysWithEveryKeyTheSame) {
    grow_transpositions(60, 7);
    lib_positions.key_mask = 0;
    expect_t_as_the_slow_way();
    EXPECT_EQ(positions_distinct(0), oracle_distinct(0));
    EXPECT_EQ(positions_distinct(1), oracle_distinct(1));
}

// Ranks are the pre-order, both ways, on trees of wide, deep and random
// branching; the deep one has lines of the full 225 moves. The index's own
// lines (parent by parent) have the squares of the same moves.
TEST_F(Positions, RanksAreThePreOrder) {
    for (int shape : {SHAPE_RANDOM, SHAPE_WIDE, SHAPE_DEEP}) {
        SCOPED_TRACE(shape_name(shape));
        ASSERT_EQ(build_shape(shape, 3000, 5), "");
        ASSERT_TRUE(positions_ready());
        std::vector<std::vector<std::uint32_t>> lines = oracle_lines();
        ASSERT_EQ(position_ranks(), lines.size());
        std::uint32_t path[MAX_LINE + 1];
        for (std::uint32_t r = 0; r < lines.size(); ++r) {
            int length = line_of_rank(r, path);
            ASSERT_EQ(std::vector<std::uint32_t>(path + 1, path + 1 + length), lines[r]) << r;
            std::uint8_t squares[MAX_LINE + 1];
            ASSERT_EQ(line_squares_of_rank(r, squares), length) << r;
            for (int k = 1; k <= length; ++k) ASSERT_EQ(squares[k], lib_pool[path[k]].pos) << r << " move " << k;
            move_count = static_cast<std::uint16_t>(length);
            for (int k = 1; k <= length; ++k) move_path[k] = path[k];
            ASSERT_EQ(rank_of_line(), r);
        }
        EXPECT_EQ(line_of_rank(static_cast<std::uint32_t>(lines.size()), path), 0);
        std::uint8_t squares[MAX_LINE + 1];
        EXPECT_EQ(line_squares_of_rank(static_cast<std::uint32_t>(lines.size()), squares), 0);
        EXPECT_EQ(positions_distinct(1), oracle_distinct(1));
    }
}

}  // namespace

namespace {

// The shape of the tree from the lines to every node: the longest, the most
// replies of one node, and the moves on a square an earlier move of their
// line holds.
tree_shape oracle_shape() {
    std::vector<std::vector<std::uint32_t>> lines = oracle_lines();
    tree_shape shape = {0, 0, 0};
    std::vector<std::uint32_t> replies(lib_used + 2, 0);
    for (const std::vector<std::uint32_t>& line : lines) {
        shape.longest_line = std::max(shape.longest_line, static_cast<std::uint32_t>(line.size()));
        if (line.size() >= 2) shape.most_replies = std::max(shape.most_replies, ++replies[line[line.size() - 2]]);
        for (std::size_t k = 0; k + 1 < line.size(); ++k) {
            if (lib_pool[line[k]].pos == lib_pool[line.back()].pos) {
                ++shape.repeated_squares;
                break;
            }
        }
    }
    return shape;
}

// The shape comes from the index's walk; the editor's own builds leave it
// out, so asking for it after one builds again with it. Trees of each
// branching, one with squares played twice in a line, and one of a move.
TEST_F(Positions, TheTreesShapeIsTheOnesOfItsLines) {
    for (int shape : {int{SHAPE_RANDOM}, int{SHAPE_WIDE}, int{SHAPE_DEEP}, -1, -2}) {
        SCOPED_TRACE(shape);
        if (shape == -1) {
            fresh_library();
            add_or_go(CENTRE_POS);
            add_squares(squares({"g9", "h8", "g9", "i9"}));
            add_squares(squares({"g9", "h8", "i7"}));
            add_squares(squares({"h8"}));
        } else if (shape == -2) {
            fresh_library();
            add_or_go(CENTRE_POS);
        } else {
            ASSERT_EQ(build_shape(shape, 3000, 5), "");
        }
        ++lib_generation;
        ASSERT_TRUE(positions_ready());
        std::uint32_t builds = positions_builds();
        tree_shape expected = oracle_shape();
        tree_shape got = positions_tree_shape();
        EXPECT_EQ(got.longest_line, expected.longest_line);
        EXPECT_EQ(got.most_replies, expected.most_replies);
        EXPECT_EQ(got.repeated_squares, expected.repeated_squares);
        EXPECT_EQ(positions_builds(), builds + 1) << "the editor's build took no shape";
        got = positions_tree_shape();
        EXPECT_EQ(got.repeated_squares, expected.repeated_squares);
        EXPECT_EQ(positions_builds(), builds + 1) << "a measured index stands";
        EXPECT_EQ(positions_distinct(1), oracle_distinct(1));
    }
}

}  // namespace
