// The current line: move entry, the Space command in both modes, navigation.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_loop.h"
#include "app/tree_commands.h"
#include "screen/tree_reports.h"
#include "state/state.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/test_backend.h"
#include "support/library_check.h"

namespace {

// Sets the shared cursor globals from a square code, so a test can state cursor positions in the
// same one-byte codes the tree stores. For example, 120 gives column 8, row 8.
void put_cursor(std::uint8_t square) {
    cursor_x = static_cast<std::uint16_t>(square_column(square));
    cursor_y = static_cast<std::uint16_t>(square_row(square));
}

std::uint8_t cursor_square() { return square_at(cursor_x, cursor_y); }

// A fresh library holding the root alone, as the library loop creates it.
class Line : public ::testing::Test {
protected:
    // googletest runs this before each test, and the table-driven tests call it again for each
    // case so that no case inherits the tree, line or modified flag of the one before.
    void SetUp() override {
        test_backend_reset();
        fresh_library();
        add_or_go(CENTRE_POS);
        // Creating the root through add_or_go sets modified to 1, so it is cleared here. A later 1
        // then comes from the test's own actions.
        modified = 0;
    }
    // Walks from the root along squares that must all be replies.
    void go_line(std::vector<std::uint8_t> squares) {
        // Cuts the line back to its first entry. The root stays in move_path[1] from SetUp, so
        // the_index can be reloaded from there, and the two must agree before go_child is called.
        move_count = 1;
        the_index = move_path[1];
        for (std::uint8_t s : squares) {
            go_child(s);
            // A square that is no reply leaves the_index where it was, so this catches a wrong
            // setup. A fatal assertion returns only from this helper; the calling test carries on.
            ASSERT_EQ(lib_pool[the_index].pos, s);
        }
    }
};

// Node 0 sits above the tree and has the root as its child, which is why the first real node and
// the first line entry are both 1. The root counts in lib_used, and creating it counts as a
// modification.
TEST_F(Line, NewLibraryHoldsTheRootAlone) {
    fresh_library();
    add_or_go(CENTRE_POS);
    EXPECT_EQ(move_count, 1);
    EXPECT_EQ(the_index, 1);
    EXPECT_EQ(move_path[1], 1);
    EXPECT_EQ(lib_pool[0].child, 1);
    EXPECT_EQ(lib_pool[1].pos, CENTRE_POS);
    EXPECT_EQ(lib_pool[1].flags, 0);
    EXPECT_EQ(lib_used, 1);
    EXPECT_EQ(modified, 1);
}

// Expected state after one add_or_go on a root with replies 100 and 140. The pool then holds 3
// nodes, so used is 4 when a node was added and 3 when the move was only played or ignored.
struct add_case {
    const char* name;
    std::uint8_t square;
    std::vector<std::uint8_t> line;      // expected line afterwards
    std::vector<std::uint8_t> replies;   // expected replies of the root afterwards
    std::uint32_t used;
    std::uint32_t modified;
};

// Replies are kept in ascending order of square code whatever the order of entry: 110 lands
// between 100 and 140, and 5 goes to the front. Stepping to a known reply must leave modified at
// 0.
TEST_F(Line, AddOrGoAddsStepsOrIgnores) {
    const add_case cases[] = {
        {"new reply between the others", 110, {120, 110}, {100, 110, 140}, 4, 1},
        {"new reply first", 5, {120, 5}, {5, 100, 140}, 4, 1},
        {"new reply of row 9 after row 8", 129, {120, 129}, {100, 129, 140}, 4, 1},
        {"existing reply", 140, {120, 140}, {100, 140}, 3, 0},
        {"square of the line, no reply", 120, {120}, {100, 140}, 3, 0},
    };
    for (const add_case& c : cases) {
        SetUp();
        // add_node builds the tree directly: it neither moves along the line nor sets modified, so
        // the figures checked below belong to add_or_go alone.
        add_node(1, 100);
        add_node(1, 140);
        add_or_go(c.square);
        EXPECT_EQ(line_squares(), c.line) << c.name;
        EXPECT_EQ(the_index, move_path[move_count]) << c.name;
        EXPECT_EQ(reply_squares(1), c.replies) << c.name;
        EXPECT_EQ(lib_used, c.used) << c.name;
        EXPECT_EQ(modified, c.modified) << c.name;
    }
}

// A square already anywhere on the line is ignored, not only the last one. After 120, 100, 101,
// entering 100 or 120 changes nothing and the pool stays at 3 nodes.
TEST_F(Line, SquareDeeperOnTheLineIsNotAddedAgain) {
    add_or_go(100);
    add_or_go(101);
    add_or_go(100);
    add_or_go(CENTRE_POS);
    EXPECT_EQ(line_squares(), (std::vector<std::uint8_t>{120, 100, 101}));
    EXPECT_EQ(lib_used, 3);
}

TEST_F(Line, FullPoolRefusesTheMoveWithBothMessages) {
    add_node(1, 100);
    // Uses up the pool until node_alloc returns 0. These nodes are never linked into the tree, so
    // the root still shows 100 as its one reply.
    while (node_alloc() != 0) {
    }
    std::uint32_t used = lib_used;
    show_move_report(add_or_go(101));
    EXPECT_EQ(test_row_text(17, 50), "NO SPACE: Library is full");
    EXPECT_EQ(test_row_text(18, 50), "No more moves can be added");
    EXPECT_EQ(line_squares(), std::vector<std::uint8_t>{120});
    EXPECT_EQ(reply_squares(1), std::vector<std::uint8_t>{100});
    EXPECT_EQ(lib_used, used);
    EXPECT_EQ(modified, 1);

    // Stepping to an existing reply needs no new node, so it has to work even with the pool
    // exhausted.
    add_or_go(100);
    EXPECT_EQ(line_squares(), (std::vector<std::uint8_t>{120, 100})) << "a known reply is still played";
}

// One press of the Space command at the root. In mode 0 (display) it only follows existing
// replies; in mode 1 (update) it plays the cursor square, adding it if needed.
struct place_case {
    const char* name;
    std::uint32_t mode;
    std::vector<std::uint8_t> replies;
    std::uint8_t cursor;
    std::vector<std::uint8_t> line;   // expected afterwards
    std::uint8_t cursor_after;
    std::uint32_t modified;
};

// The modes differ when the cursor is off the replies. With the single reply 100 and the cursor on
// 5, display plays 100 and pulls the cursor there, while update adds 5. With two replies, display
// has no single choice and does nothing.
TEST_F(Line, SpacePlaysByModeRepliesAndCursor) {
    const place_case cases[] = {
        {"display, no reply", 0, {}, 5, {120}, 5, 0},
        {"display, one reply, cursor elsewhere", 0, {100}, 5, {120, 100}, 100, 0},
        {"display, one reply, cursor on it", 0, {100}, 100, {120, 100}, 100, 0},
        {"display, two replies, cursor on one", 0, {100, 140}, 140, {120, 140}, 140, 0},
        {"display, two replies, cursor elsewhere", 0, {100, 140}, 5, {120}, 5, 0},
        {"update, no reply", 1, {}, 5, {120, 5}, 5, 1},
        {"update, one reply, cursor elsewhere adds", 1, {100}, 5, {120, 5}, 5, 1},
        {"update, one reply, cursor on it", 1, {100}, 100, {120, 100}, 100, 0},
        {"update, two replies, cursor on one", 1, {100, 140}, 100, {120, 100}, 100, 0},
        {"update, cursor on the line", 1, {100, 140}, 120, {120}, 120, 0},
    };
    for (const place_case& c : cases) {
        SetUp();
        for (std::uint8_t s : c.replies) add_node(1, s);
        update_mode = c.mode;
        put_cursor(c.cursor);
        place_command();
        EXPECT_EQ(line_squares(), c.line) << c.name;
        EXPECT_EQ(cursor_square(), c.cursor_after) << c.name;
        EXPECT_EQ(modified, c.modified) << c.name;
    }
}

TEST_F(Line, PlaceMoveMovesTheCursorEvenWhenNothingIsPlayed) {
    place_move(3, 14);
    EXPECT_EQ(line_squares(), std::vector<std::uint8_t>{120});
    EXPECT_EQ(cursor_x, 3);
    EXPECT_EQ(cursor_y, 14);
}

TEST_F(Line, BackOneStopsAtTheRoot) {
    put_cursor(50);
    back_one();
    EXPECT_EQ(move_count, 1);
    EXPECT_EQ(cursor_square(), 50) << "nothing at move 1, not even the cursor";

    // The inner add_node returns the new node's index, which becomes the parent of 101, giving the
    // chain 120, 100, 101.
    add_node(add_node(1, 100), 101);
    go_line({100, 101});
    back_one();
    EXPECT_EQ(line_squares(), (std::vector<std::uint8_t>{120, 100}));
    // The cursor lands on the move just taken back, not on the new last move, so it points at the
    // reply that was left.
    EXPECT_EQ(cursor_square(), 101);
    back_one();
    EXPECT_EQ(the_index, 1);
    EXPECT_EQ(cursor_square(), 100);
}

// The line 120, 1, 2, 3, 4, 5 with the given moves marked (by number).
struct mark_case {
    const char* name;
    std::vector<int> marked;
    int from;                   // line length to start at
    int expected;               // line length afterwards
    std::uint8_t cursor_after;  // the square of the last move taken back
};

// The search starts below the current position and falls back to move 1 when it finds no mark.
// From move 6 with marks at 3 and 6, it stops at 3; the last move taken back is move 4, which is
// square 3, so the cursor ends there.
TEST_F(Line, BackToMarkGoesToThePreviousMarkedPosition) {
    const mark_case cases[] = {
        {"no marks: back to move 1", {}, 6, 1, 1},
        {"mark above", {3}, 6, 3, 3},
        {"standing on a mark goes to the one before", {3, 6}, 6, 3, 3},
        {"the nearest mark wins", {2, 4}, 6, 4, 4},
        {"only the current position is marked", {6}, 6, 1, 1},
        {"at move 1 nothing happens", {1}, 1, 1, 77},
    };
    for (const mark_case& c : cases) {
        SetUp();
        std::uint32_t n = 1;
        for (std::uint8_t s = 1; s <= 5; ++s) n = add_node(n, s);
        // Here k serves as both move number and node index. They match because the root is node 1
        // and the chain is built in order in a fresh pool, so square s gets node s + 1.
        for (int k : c.marked) set_mark(static_cast<std::uint32_t>(k));
        go_line(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
        // Shortens the line by hand to the starting length. the_index has to follow move_count, as
        // the rest of the code takes it as the current node.
        move_count = static_cast<std::uint32_t>(c.from);
        the_index = move_path[move_count];
        put_cursor(77);
        back_to_mark();
        EXPECT_EQ(move_count, c.expected) << c.name;
        EXPECT_EQ(the_index, move_path[move_count]) << c.name;
        EXPECT_EQ(cursor_square(), c.cursor_after) << c.name;
    }
}

TEST_F(Line, BackToBranchGoesToThePreviousBranchPoint) {
    // 120 - 1 - 2 - 3 - 4 - 5, with an extra reply 9 at the move numbered
    // `branch` (0 for none).
    struct branch_case {
        const char* name;
        int branch;
        int expected;
    };
    const branch_case cases[] = {
        {"no branch: back to move 1", 0, 1},
        {"branch at move 3", 3, 3},
        {"branch at the current move is passed over", 6, 1},
        {"branch at the root", 1, 1},
    };
    for (const branch_case& c : cases) {
        SetUp();
        std::uint32_t n = 1;
        for (std::uint8_t s = 1; s <= 5; ++s) n = add_node(n, s);
        if (c.branch) add_node(static_cast<std::uint32_t>(c.branch), 9);
        go_line(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
        back_to_branch();
        EXPECT_EQ(move_count, c.expected) << c.name;
        // Move k + 1 of this chain is square k, so after returning to move k the cursor is on
        // square k. That is why one expected number serves both checks.
        EXPECT_EQ(cursor_square(), c.expected) << c.name << ": the reply the line took";
    }
}

// Picks the reply with the next higher square code, wrapping to the lowest. From 120 with replies
// 5, 100 and 140 the result is 140. Only the cursor moves; the line stays at the root.
TEST_F(Line, NextVariantCyclesTheReplySquares) {
    struct variant_case {
        const char* name;
        std::vector<std::uint8_t> replies;
        std::uint8_t cursor;
        std::uint8_t expected;
    };
    const variant_case cases[] = {
        {"no replies: cursor stays", {}, 37, 37},
        {"one reply", {100}, 37, 100},
        {"one reply, cursor on it", {100}, 100, 100},
        {"from the first to the second", {5, 100, 140}, 5, 100},
        {"wraps from the last to the first", {5, 100, 140}, 140, 5},
        {"from a square that is no reply", {5, 100, 140}, 120, 140},
        {"past row 8 into row 9", {5, 130}, 120, 130},
    };
    for (const variant_case& c : cases) {
        SetUp();
        for (std::uint8_t s : c.replies) add_node(1, s);
        put_cursor(c.cursor);
        next_variant();
        EXPECT_EQ(cursor_square(), c.expected) << c.name;
        EXPECT_EQ(move_count, 1) << c.name;
    }
}

// Starting at the root, the walk takes 100 and 101, then stops because that node has two replies.
// Both modes must behave alike, and nothing may be added or marked as modified.
TEST_F(Line, FollowForcedWalksSingleRepliesToTheBranch) {
    std::uint32_t a = add_node(1, 100);
    std::uint32_t b = add_node(a, 101);
    add_node(b, 102);
    add_node(b, 103);
    for (std::uint32_t mode : {0, 1}) {
        move_count = 1;
        the_index = 1;
        update_mode = mode;
        modified = 0;
        follow_forced();
        EXPECT_EQ(line_squares(), (std::vector<std::uint8_t>{120, 100, 101})) << mode;
        EXPECT_EQ(cursor_square(), 101) << mode;
        EXPECT_EQ(modified, 0) << mode;
        EXPECT_EQ(lib_used, 5) << mode;
        put_cursor(7);
        follow_forced();
        EXPECT_EQ(move_count, 3) << "two replies: nothing happens";
        EXPECT_EQ(cursor_square(), 7);
    }
}

// The outputs start at -1 to show that they are written even when there is no single reply: both
// become 0. With 239 alone the point is 15, 15; a second reply makes the answer 0 again.
TEST_F(Line, ForcedReplyGivesTheOnlyReplysPoint) {
    int x = -1;
    int y = -1;
    EXPECT_EQ(forced_reply(&x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    add_node(1, 239);
    EXPECT_EQ(forced_reply(&x, &y), 1);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 15);
    add_node(1, 17);
    x = y = -1;
    EXPECT_EQ(forced_reply(&x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// A square code is 16 * (row - 1) + column, with both counted from 1. So 129 is 16 * 8 + 1, column
// 1 of row 9. on_line returns the square itself when found and 0 otherwise, which works because no
// board square has code 0.
TEST_F(Line, SquareCodesAndTheLine) {
    struct pos_case {
        std::uint8_t square;
        std::uint32_t x, y;
    };
    const pos_case cases[] = {{1, 1, 1}, {15, 15, 1}, {17, 1, 2}, {120, 8, 8}, {129, 1, 9}, {239, 15, 15}};
    for (const pos_case& c : cases) {
        cursor_to_pos(c.square);
        EXPECT_EQ(cursor_x, c.x) << int(c.square);
        EXPECT_EQ(cursor_y, c.y) << int(c.square);
    }
    add_node(add_node(1, 100), 101);
    go_line({100, 101});
    EXPECT_EQ(on_line(120), 120);
    EXPECT_EQ(on_line(101), 101);
    EXPECT_EQ(on_line(102), 0);
    go_child(102);
    // 100 is on the line but is not a reply to 101, so it is refused just like the unknown 102.
    go_child(100);
    EXPECT_EQ(move_count, 3) << "go_child plays replies only";
}

// Before any move is entered the line is empty. Even though the root exists under node 0, go_child
// must not start a line with it.
TEST_F(Line, GoChildNeedsALine) {
    fresh_library();
    add_node(0, CENTRE_POS);
    go_child(CENTRE_POS);
    EXPECT_EQ(move_count, 0);
}

TEST_F(Line, AFullLineTakesNoFurtherMove) {
    // Only a damaged tree can hold a line this long (squares repeat on it);
    // the line array must still stay within its 225 entries.
    std::uint32_t n = 1;
    // Each node becomes the parent of the next, so the chain runs past MAX_LINE. follow_forced
    // therefore has to stop at the length limit, not at the end of the replies.
    for (int i = 0; i < MAX_LINE + 5; ++i) n = add_node(n, 5);
    update_mode = 1;
    follow_forced();
    EXPECT_EQ(move_count, MAX_LINE);
    EXPECT_EQ(the_index, move_path[MAX_LINE]);
    std::uint32_t used = lib_used;
    // Square 6 is not on the line and would need a new node, so an unchanged lib_used shows that
    // the length is checked without a node being spent. Square 5 is a real reply here, so only the
    // limit can stop go_child.
    add_or_go(6);
    go_child(5);
    EXPECT_EQ(move_count, MAX_LINE);
    EXPECT_EQ(lib_used, used);
}

}  // namespace
