// A game tree carried straight into the pool: moves the library had are
// followed and keep what they hold; only moves the game made take comments
// and marks, whether they come from the never used nodes or from nodes a
// deletion gave back; a second move of the tree on a square the game itself
// made follows it; the counts of moves below every node stay right.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/tree_commands.h"
#include "comments/store.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/test_backend.h"
#include "records/carry.h"
#include "state/geometry.h"
#include "state/state.h"
#include "support/library_check.h"

namespace {

void give_text(std::uint32_t node, const std::string& text, carry_char_kind kind = CHAR_KEPT) {
    carry_text_begin(node);
    for (char c : text) carry_text_char(static_cast<std::uint8_t>(c), kind);
    carry_text_end();
}

std::string comment_of(std::uint32_t node) {
    load_comment(node, 1);
    return std::string(reinterpret_cast<const char*>(&comment_buf[1]), comment_len);
}

// The root with 100 -> 101 and 140 -> 141; 140 is then deleted with its
// reply, so two nodes wait on the free list below the pool's top.
class Carry : public ::testing::Test {
protected:
    void SetUp() override {
        test_backend_reset();
        fresh_library();
        add_or_go(CENTRE_POS);
        r100 = add_node(1, 100);
        n101 = add_node(r100, 101);
        std::uint32_t r140 = add_node(1, 140);
        add_node(r140, 141);
        set_comment(r100, "kept");
        move_count = 2;
        move_path[1] = 1;
        move_path[2] = r140;
        the_index = r140;
        ASSERT_EQ(delete_move(1).outcome, DELETE_DONE);
        ASSERT_NE(free_head, 0u);
        top = lib_top;
        carry_file_start();
        carry_opts = carry_options{};
    }
    std::uint32_t r100 = 0, n101 = 0, top = 0;
};

TEST_F(Carry, OnlyMovesTheGameMadeTakeCommentsAndMarks) {
    carry_tree_start();
    std::uint32_t root = carry_move(0, CENTRE_POS);
    give_text(root, "root");
    std::uint32_t old = carry_move(root, 100);
    give_text(old, "old");
    carry_mark(old);
    std::uint32_t fresh = carry_move(old, 102);
    give_text(fresh, "new");
    std::uint32_t reused = carry_move(root, 150);
    carry_mark(reused);
    carry_move(reused, 151);
    // The same square again: it follows the move the game made, and its
    // comment and mark are lost, though the comment's characters count.
    std::uint32_t twice = carry_move(root, 150);
    give_text(twice, "?", CHAR_FOREIGN);
    carry_mark(twice);
    carry_move(twice, 152);
    ASSERT_EQ(carry_tree_end(), 1);

    EXPECT_EQ(library_check(), "");
    EXPECT_EQ(lib_used, 7u);
    EXPECT_EQ(lib_pool[1].below, 6u);
    EXPECT_EQ(comment_of(1), "");
    EXPECT_EQ(comment_of(r100), "kept");
    EXPECT_FALSE(is_marked(r100));
    std::uint32_t n102 = find_child(r100, 102);
    ASSERT_NE(n102, 0u);
    EXPECT_EQ(comment_of(n102), "new");
    std::uint32_t n150 = find_child(1, 150);
    ASSERT_NE(n150, 0u);
    EXPECT_LE(n150, top) << "a node the deletion gave back";
    EXPECT_TRUE(is_marked(n150));
    EXPECT_EQ(comment_of(n150), "");
    EXPECT_EQ(reply_squares(n150), (std::vector<std::uint8_t>{151, 152}));
    EXPECT_EQ(lib_pool[n150].below, 2u);
    EXPECT_EQ(lib_pool[r100].below, 2u);
    EXPECT_EQ(lib_pool[n101].below, 0u);

    EXPECT_EQ(carried.merge_comments, 3);   // root, old, the second 150
    EXPECT_EQ(carried.merge_marks, 2);      // old, the second 150
    EXPECT_EQ(carried.foreign_chars, 1);
    EXPECT_EQ(carried.skipped_moves, 0);
    EXPECT_EQ(carried.skipped_comments, 0);
}

TEST_F(Carry, AGameOfMovesTheLibraryHasChangesNothing) {
    carry_tree_start();
    std::uint32_t root = carry_move(0, CENTRE_POS);
    std::uint32_t a = carry_move(root, 100);
    give_text(a, "other");
    carry_move(a, 101);
    std::uint32_t used = lib_used;
    std::uint32_t free_before = free_head;
    ASSERT_EQ(carry_tree_end(), 1);
    EXPECT_EQ(library_check(), "");
    EXPECT_EQ(lib_used, used);
    EXPECT_EQ(free_head, free_before);
    EXPECT_EQ(comment_of(r100), "kept");
    EXPECT_EQ(carried.merge_comments, 1);
    EXPECT_EQ(carried.foreign_chars, 0);
}

// Moves with many replies: a reply list longer than a short scan is looked
// up by square, and every game still lands where a scan of the list puts it.

std::uint8_t sq(int x, int y) { return static_cast<std::uint8_t>(square_at(x, y)); }

void carry_game(const std::vector<std::uint8_t>& squares) {
    carry_tree_start();
    std::uint32_t n = carry_move(0, CENTRE_POS);
    for (std::uint8_t s : squares) n = carry_move(n, s);
    ASSERT_EQ(carry_tree_end(), 1);
}

// The centre's replies: 20 squares in ascending order, then one below them
// all, as a library merged into may hold them.
void centre_with_list_out_of_order() {
    add_or_go(CENTRE_POS);
    std::uint32_t last = 0;
    for (int x = 1; x <= 15; x++) last = add_node(1, sq(x, 2));
    for (int x = 1; x <= 5; x++) last = add_node(1, sq(x, 3));
    std::uint32_t low = node_alloc();
    node_init(low, sq(1, 1), 0);
    lib_pool[last].sibling = low;
    recount_below();
}

std::vector<std::uint8_t> list_out_of_order() {
    std::vector<std::uint8_t> squares;
    for (int x = 1; x <= 15; x++) squares.push_back(sq(x, 2));
    for (int x = 1; x <= 5; x++) squares.push_back(sq(x, 3));
    squares.push_back(sq(1, 1));
    return squares;
}

class BusyMoves : public ::testing::Test {
protected:
    void SetUp() override {
        test_backend_reset();
        fresh_library();
        carry_file_start();
        carry_opts = carry_options{};
    }
};

TEST_F(BusyMoves, ManyRepliesInAnyOrderLandAsTheScanPutsThem) {
    // 75 squares of five rows from the top to the bottom in a scrambled
    // order, each game two moves deep, many of them again, so the centre's
    // replies and some of theirs are followed and added below, between and
    // above the ones there, and far from the nearest one below.
    std::vector<std::uint8_t> squares;
    for (int y : {2, 5, 9, 12, 15})
        for (int x = 1; x <= 15; x++) squares.push_back(sq(x, y));
    std::map<std::uint8_t, std::set<std::uint8_t>> expected;
    std::uint32_t seed = 7;
    auto next = [&seed](std::size_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::size_t>((seed >> 8) % n);
    };
    for (int game = 0; game < 400; game++) {
        std::uint8_t a = squares[next(squares.size())];
        std::uint8_t b = squares[next(25) * 3];   // a few moves with many replies
        if (b == a) continue;
        carry_game({a, b});
        expected[a].insert(b);
    }
    ASSERT_EQ(library_check(), "");
    std::vector<std::uint8_t> want_root;
    std::uint32_t nodes = 1;
    for (const auto& [a, replies] : expected) {
        want_root.push_back(a);
        nodes += 1 + static_cast<std::uint32_t>(replies.size());
    }
    EXPECT_EQ(reply_squares(1), want_root);
    EXPECT_EQ(lib_used, nodes);
    EXPECT_EQ(lib_pool[1].below, nodes - 1);
    for (const auto& [a, replies] : expected) {
        std::uint32_t n = find_child(1, a);
        ASSERT_NE(n, 0u);
        EXPECT_EQ(reply_squares(n), std::vector<std::uint8_t>(replies.begin(), replies.end())) << int(a);
        EXPECT_EQ(lib_pool[n].below, replies.size());
    }
}

TEST_F(BusyMoves, AListOutOfOrderIsScannedAsItStands) {
    centre_with_list_out_of_order();
    // Above them all: the scan walks the whole list and puts it last; then
    // one the list has, out of order: the scan stops at the first reply not
    // below it and puts a new move first.
    carry_game({sq(15, 15)});
    carry_game({sq(1, 1)});
    carry_game({sq(1, 1)});
    std::vector<std::uint8_t> want = {sq(1, 1)};
    for (std::uint8_t s : list_out_of_order()) want.push_back(s);
    want.push_back(sq(15, 15));
    EXPECT_EQ(reply_squares(1), want);
    EXPECT_EQ(lib_used, 24u);
}

TEST_F(BusyMoves, RepliesOfOneGameGoWhereTheScanPutsThem) {
    // The list out of order, then one game tree whose moves
    // from the centre come above all, below all, above the last one, between
    // two, and on a square it took already.
    centre_with_list_out_of_order();
    carry_tree_start();
    std::uint32_t root = carry_move(0, CENTRE_POS);
    for (std::uint8_t s : {sq(2, 12), sq(3, 1), sq(4, 13), sq(9, 12), sq(4, 13), sq(5, 15)}) carry_move(root, s);
    ASSERT_EQ(carry_tree_end(), 1);
    std::vector<std::uint8_t> want = {sq(3, 1)};
    for (std::uint8_t s : list_out_of_order()) want.push_back(s);
    for (std::uint8_t s : {sq(2, 12), sq(9, 12), sq(4, 13), sq(5, 15)}) want.push_back(s);
    EXPECT_EQ(reply_squares(1), want);
    EXPECT_EQ(lib_used, 27u);
    EXPECT_EQ(lib_pool[1].below, 26u);
}

TEST_F(BusyMoves, ADeletionBetweenGamesIsSeen) {
    std::vector<std::uint8_t> row;
    for (int x = 1; x <= 15; x++) row.push_back(sq(x, 1));
    for (int x = 1; x <= 15; x++) row.push_back(sq(x, 2));
    for (std::uint8_t s : row) carry_game({s, sq(8, 9)});
    carry_game({sq(15, 2)});   // a long scan: the centre's replies are looked up from now on
    ASSERT_EQ(library_check(), "");
    // The move on (3, 1) goes with its reply, then a game plays it again.
    std::uint32_t gone = find_child(1, sq(3, 1));
    ASSERT_NE(gone, 0u);
    move_count = 2;
    move_path[1] = 1;
    move_path[2] = gone;
    the_index = gone;
    ASSERT_EQ(delete_move(1).outcome, DELETE_DONE);
    std::uint32_t used = lib_used;
    carry_game({sq(3, 1), sq(8, 10)});
    EXPECT_EQ(library_check(), "");
    EXPECT_EQ(lib_used, used + 2);
    std::uint32_t again = find_child(1, sq(3, 1));
    ASSERT_NE(again, 0u);
    EXPECT_EQ(reply_squares(again), (std::vector<std::uint8_t>{sq(8, 10)}));
    EXPECT_EQ(reply_squares(1), row);
}

}  // namespace
