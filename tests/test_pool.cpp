// The node pool: allocation order, ordered child lists, counts, marks, reset.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_loop.h"
#include "app/tree_commands.h"
#include "state/state.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "screen/status.h"
#include "support/library_check.h"

namespace {

// Follows child to the first reply and sibling to the rest. Index 0 ends the list, which works
// because node 0 is the anchor and never a child.
std::vector<std::uint32_t> children_of(std::uint32_t parent) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t c = lib_pool[parent].child; c != 0; c = lib_pool[c].sibling) out.push_back(c);
    return out;
}

// The pool and the counters are globals shared by all tests. Starting each test from a fresh
// library lets it rely on node numbers beginning at 1.
class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend is reset first because fresh_library writes its opening line to the screen.
        test_backend_reset();
        fresh_library();
    }
};

TEST_F(Pool, ResetHandsOutEveryNodeInIndexOrderThenNone) {
    // Nodes run from 1 to LIB_SIZE inclusive, which leaves 0 free to mean that no node is left.
    // Asking again after that must keep giving 0.
    for (int i = 1; i <= LIB_SIZE; ++i) ASSERT_EQ(node_alloc(), i);
    EXPECT_EQ(node_alloc(), 0);
    EXPECT_EQ(node_alloc(), 0);
    EXPECT_EQ(free_head, 0);
    EXPECT_EQ(lib_used, 0) << "node_alloc alone does not count a node as used";
}

TEST_F(Pool, ResetEmptiesEveryPieceOfLibraryState) {
    std::uint32_t root = add_node(0, CENTRE_POS);
    add_node(root, 100);
    // Node 5 was never handed out here, so this dirties a free node. The assignments that follow
    // likewise give each variable a value that differs from its reset value, so one that is missed
    // shows up.
    lib_pool[5].info = 7;
    move_count = 2;
    the_index = 2;
    cursor_x = cursor_y = 3;
    cursor_drawn_x = cursor_drawn_y = 4;
    board[17] = 'x';
    board_shadow[240] = 'o';
    var_node = 9;
    info_next = 300;
    info_holes = 12;
    info_free = 5;
    update_mode = 1;
    modified = 1;

    fresh_library();

    EXPECT_EQ(lib_pool[0].child, 0);
    EXPECT_EQ(lib_used, 0);
    EXPECT_EQ(lib_size, static_cast<std::uint32_t>(LIB_SIZE));
    // Every node is free again and comes out clean, in index order.
    for (int i = 1; i <= 5; ++i) {
        std::uint32_t n = node_alloc();
        ASSERT_EQ(n, static_cast<std::uint32_t>(i));
        // A free node uses its child field as the link to the next free one, so the fields are
        // only expected to be zero after node_init.
        node_init(n, 100, 0);
        ASSERT_EQ(lib_pool[i].child, 0) << i;
        ASSERT_EQ(lib_pool[i].sibling, 0) << i;
        ASSERT_EQ(lib_pool[i].info, 0) << i;
        ASSERT_EQ(lib_pool[i].below, 0) << i;
    }
    // The loop has taken nodes 1 to 5 off the free list. The board and the counters below are read
    // after this second reset.
    fresh_library();
    for (int s = 1; s <= 240; ++s) {
        ASSERT_EQ(board[s], '.') << s;
        ASSERT_EQ(board_shadow[s], '.') << s;
    }
    EXPECT_EQ(the_index, 0);
    EXPECT_EQ(move_count, 0);
    EXPECT_EQ(cursor_x, 8);
    EXPECT_EQ(cursor_y, 8);
    EXPECT_EQ(cursor_drawn_x, 8);
    EXPECT_EQ(cursor_drawn_y, 8);
    EXPECT_EQ(var_node, 0);
    EXPECT_EQ(info_next, 1);
    EXPECT_EQ(info_holes, 0);
    EXPECT_EQ(info_free, INFO_SIZE);
    EXPECT_EQ(update_mode, 0);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(test_row_text(1, 1, 80), "Opening library editor for five-in-a-row");
}

TEST_F(Pool, SecondLibraryStartsFromAnEmptyAnchor) {
    add_or_go(CENTRE_POS);
    add_or_go(100);
    add_or_go(101);
    fresh_library();
    add_or_go(CENTRE_POS);
    EXPECT_EQ(lib_pool[0].child, 1);
    EXPECT_EQ(lib_pool[1].pos, CENTRE_POS);
    // Node 1 had a reply in the first library. A link left over from it would make the old moves
    // reappear in the new one.
    EXPECT_EQ(lib_pool[1].child, 0);
    EXPECT_EQ(lib_pool[1].sibling, 0);
    EXPECT_EQ(lib_used, 1);
}

TEST_F(Pool, FreedNodesComeBackLastInFirstOut) {
    std::uint32_t root = add_node(0, CENTRE_POS);
    std::uint32_t a = add_node(root, 100);
    std::uint32_t b = add_node(root, 101);
    // Push a, then b, on the free list by hand as the release does.
    for (std::uint32_t n : {a, b}) {
        // The link must be stored before free_head is overwritten, or the rest of the list would
        // be lost. Afterwards it runs b, a, 4, since root, a and b took nodes 1 to 3.
        lib_pool[n].child = free_head;
        free_head = n;
    }
    EXPECT_EQ(node_alloc(), b);
    EXPECT_EQ(node_alloc(), a);
    EXPECT_EQ(node_alloc(), 4);
}

struct order_case {
    const char* name;
    std::vector<std::uint8_t> squares;   // inserted in this order under one parent
    // For squares 100, 140, 120 the sorted list is 100, 120, 140, so the insertion numbers read 0,
    // 2, 1.
    std::vector<int> expected;           // insertion numbers (0-based) in list order
};

// Squares above 127 are the reason for the word unsigned: read as a signed byte, 129 would be -127
// and sort ahead of 120. Equal squares go in after those already there, so 50, 30, 50 lists the
// 30, then the first 50, then the second.
TEST_F(Pool, ChildListsKeepUnsignedSquareOrder) {
    const order_case cases[] = {
        {"single", {120}, {0}},
        {"smaller goes first", {120, 100}, {1, 0}},
        {"greater goes last", {100, 120}, {0, 1}},
        {"middle", {100, 140, 120}, {0, 2, 1}},
        {"rows 9..15 after row 8", {129, 120, 239, 130, 1}, {4, 1, 0, 3, 2}},
        {"equal square after the existing one", {50, 50}, {0, 1}},
        {"equal squares keep arrival order", {50, 30, 50, 239, 30, 50}, {1, 4, 0, 2, 5, 3}},
    };
    for (const order_case& c : cases) {
        fresh_library();
        std::uint32_t root = add_node(0, CENTRE_POS);
        std::vector<std::uint32_t> nodes;
        for (std::uint8_t s : c.squares) nodes.push_back(add_node(root, s));
        std::vector<std::uint32_t> expected;
        // Turns insertion numbers into the node indexes that add_node returned, because
        // children_of reports indexes.
        for (int i : c.expected) expected.push_back(nodes[static_cast<std::size_t>(i)]);
        EXPECT_EQ(children_of(root), expected) << c.name;
        EXPECT_EQ(lib_pool[children_of(root).back()].sibling, 0) << c.name;
    }
}

TEST_F(Pool, LookupsReturnZeroWhenNothingMatches) {
    EXPECT_EQ(child_at(CENTRE_POS), 0) << "no current node";
    std::uint32_t root = add_node(0, CENTRE_POS);
    EXPECT_EQ(child_at(CENTRE_POS), 0) << "the anchor's child is not a reply of the_index 0";
    EXPECT_EQ(find_child(0, CENTRE_POS), root);
    EXPECT_EQ(find_child(root, 100), 0) << "no children";
    std::uint32_t a = add_node(root, 100);
    std::uint32_t b = add_node(root, 140);
    // Makes root the current node by hand, since add_node adds a reply without moving to it. The
    // path starts at index 1, and its last entry and the_index have to name the same node.
    move_count = 1;
    move_path[1] = root;
    the_index = root;
    // 120 would belong between the two replies 100 and 140, while 141 further down lies past the
    // last one. Both misses must give 0.
    EXPECT_EQ(find_child(root, 120), 0);
    EXPECT_EQ(child_at(100), a);
    EXPECT_EQ(child_at(140), b);
    EXPECT_EQ(child_at(141), 0);
}

TEST_F(Pool, FindChildScansPastGreaterSquares) {
    // A list out of order (as no operation here builds) must still be found:
    // the scan does not stop at a greater square.
    std::uint32_t root = add_node(0, CENTRE_POS);
    std::uint32_t a = add_node(root, 140);
    std::uint32_t b = add_node(root, 150);
    // Changing the square after the node is linked leaves the list as 140, 100. A search for 100
    // that gave up at 140 would miss it.
    lib_pool[b].pos = 100;
    EXPECT_EQ(find_child(root, 100), b);
    EXPECT_EQ(find_child(root, 140), a);
}

// Shapes given as parent numbers: node k (1-based, in creation order) hangs
// under node parents[k-1]; 0 is the current node.
struct count_case {
    const char* name;
    std::vector<int> parents;
    std::uint32_t children;
    std::uint32_t below;
};

// For length 2 the result is 0, 0, 1, 1: nodes 1 and 2 hang under the current node, 3 and 4 under
// node 1. Length 224 gives 448 nodes.
std::vector<int> comb(int length) {
    // A line of `length` moves, each with one extra leaf reply beside it.
    std::vector<int> parents;
    int spine = 0;
    for (int i = 0; i < length; ++i) {
        parents.push_back(spine);
        parents.push_back(spine);
        // The number of the first node of the pair just added, as nodes count from 1. The line
        // goes on from it and the second stays a leaf.
        spine = static_cast<int>(parents.size()) - 1;
    }
    return parents;
}

TEST_F(Pool, VarCountsCountRepliesAndEverythingBelow) {
    const count_case cases[] = {
        {"no children", {}, 0, 0},
        {"three leaves", {0, 0, 0}, 3, 3},
        {"one child with two children", {0, 1, 1}, 1, 3},
        {"two branches of depth two", {0, 0, 1, 2, 3, 4}, 2, 6},
        {"deep line with a leaf beside every move", comb(224), 2, 448},
    };
    for (const count_case& c : cases) {
        fresh_library();
        std::uint32_t root = add_node(0, CENTRE_POS);
        // Root sits at index 0, so a parent number can be used directly as an index: 0 is the
        // current node and k the k-th node created.
        std::vector<std::uint32_t> nodes = {root};
        std::uint8_t square = 1;
        // The square is a byte and wraps from 255 to 0 in the 448-node case. That doesn't matter
        // here, since only the number of nodes is checked.
        for (int p : c.parents) nodes.push_back(add_node(nodes[static_cast<std::size_t>(p)], square++));
        the_index = root;
        // No case expects 99, so an output that var_counts leaves unwritten is noticed.
        std::uint32_t children = 99;
        std::uint32_t below = 99;
        var_counts(&children, &below);
        EXPECT_EQ(children, c.children) << c.name;
        EXPECT_EQ(below, c.below) << c.name;
        EXPECT_EQ(subtree_count(), c.below) << c.name;
    }
}

// Counting must start at a's child and not follow a's own sibling link. Following it would add b
// and the node below b, giving 4 instead of 2.
TEST_F(Pool, SubtreeCountStaysBelowTheCurrentNode) {
    std::uint32_t root = add_node(0, CENTRE_POS);
    std::uint32_t a = add_node(root, 100);
    std::uint32_t b = add_node(root, 140);
    add_node(a, 1);
    add_node(a, 2);
    add_node(b, 3);
    the_index = a;
    EXPECT_EQ(subtree_count(), 2) << "a's sibling b is not below a";
}

TEST_F(Pool, MarksAndFlagBitsTouchOnlyTheirBit) {
    std::uint32_t n = add_node(0, CENTRE_POS);
    EXPECT_EQ(is_marked(n), 0);
    set_mark(n);
    // The result is the masked bit itself, not 1, so callers should test it for nonzero.
    EXPECT_EQ(is_marked(n), FLAG_MARK);
    lib_pool[n].flags = 0xFF;
    clear_mark(n);
    // 0xFF becomes 0xEF: only bit 0x10 is dropped and the seven others stay.
    EXPECT_EQ(lib_pool[n].flags, 0xEF);
    EXPECT_EQ(is_marked(n), 0);
    set_mark(n);
    EXPECT_EQ(lib_pool[n].flags, 0xFF);
    lib_pool[n].info = 1234;
    EXPECT_EQ(node_info(n), 1234);

    // A mask may hold several bits. Mask 0x60 on 0x21 tests as 0x20, sets to 0x61 and clears to
    // 0x01.
    struct flag_case {
        std::uint8_t mask, byte, tested, set, cleared;
    };
    const flag_case cases[] = {
        {0x80, 0x00, 0x00, 0x80, 0x00},
        {0x80, 0xC5, 0x80, 0xC5, 0x45},
        {0x10, 0xEF, 0x00, 0xFF, 0xEF},
        {0x60, 0x21, 0x20, 0x61, 0x01},
    };
    for (const flag_case& c : cases) {
        EXPECT_EQ(flag_test(c.mask, c.byte), c.tested) << int(c.mask) << "/" << int(c.byte);
        std::uint8_t b = c.byte;
        flag_set(c.mask, &b);
        EXPECT_EQ(b, c.set) << int(c.mask) << "/" << int(c.byte);
        // flag_set changed the byte in place, so it is loaded again and the clear starts from the
        // same input.
        b = c.byte;
        flag_clear(c.mask, &b);
        EXPECT_EQ(b, c.cleared) << int(c.mask) << "/" << int(c.byte);
    }
}

}  // namespace
