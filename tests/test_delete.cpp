// Deleting the current move: the questions, the unlinking, and the order in
// which nodes go back to the free list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "app/command_loop.h"
#include "app/tree_commands.h"
#include "state/state.h"
#include "comments/store.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/test_backend.h"
#include "screen/panel.h"
#include "support/library_check.h"

namespace {

// The release order as its recursive definition gives it.
void reference_order(std::uint32_t n, std::vector<std::uint32_t>* out) {
    // Link 0 means no node, so pool entry 0 ends both recursions and never enters the order.
    if (n == 0) return;
    reference_order(lib_pool[n].child, out);
    reference_order(lib_pool[n].sibling, out);
    // A node follows all it links to: for 111 with child 112, whose sibling is 113 with child 114,
    // the order is 114, 113, 112, 111.
    out->push_back(n);
}

// The free list from its head, as many nodes as asked for.
// The next count nodes node_alloc would hand out: those given back, most
// recent first, then the never used.
std::vector<std::uint32_t> free_list_head(std::size_t count) {
    std::vector<std::uint32_t> out;
    // A free node's child field holds the next free node, and 0 ends the list. Whatever a released
    // node had as its child is therefore lost.
    for (std::uint32_t n = free_head; n != 0 && out.size() < count; n = lib_pool[n].child) out.push_back(n);
    // Nodes above lib_top have never been handed out and come in ascending number, but only once
    // the free list has run dry.
    for (std::uint32_t n = lib_top + 1; n <= lib_size && out.size() < count; ++n) out.push_back(n);
    return out;
}

void give_comment(std::uint32_t n, const char* text) {
    // Text in comment_buf starts at index 1, and store_comment takes its length from comment_len,
    // so both are set before the call.
    comment_len = static_cast<std::uint32_t>(std::strlen(text));
    std::memcpy(&comment_buf[1], text, comment_len);
    ASSERT_EQ(store_comment(n, 1), 1);
}

// The state that a refused or declined delete must leave alone: tree, current line, free list,
// comment area counters and the modified flag.
struct snapshot {
    std::vector<std::uint8_t> pool;
    std::vector<std::uint32_t> line;
    std::uint32_t free_head, lib_used, modified, info_next, info_holes;
};

snapshot take_snapshot() {
    snapshot s;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(lib_pool);
    // Copies raw bytes of nodes 0 to lib_top, so a change to any field of a node handed out so far
    // shows up, links, comment offset and marks included. Nodes above lib_top are left out.
    s.pool.assign(bytes, bytes + sizeof(lib_node) * (std::size_t{lib_top} + 1));
    // move_path counts from 1, with the root as entry 1, so the copy starts one element in.
    s.line.assign(move_path + 1, move_path + 1 + move_count);
    s.free_head = free_head;
    s.lib_used = lib_used;
    s.modified = modified;
    s.info_next = info_next;
    s.info_holes = info_holes;
    return s;
}

bool same(const snapshot& a, const snapshot& b) {
    return a.pool == b.pool && a.line == b.line && a.free_head == b.free_head && a.lib_used == b.lib_used &&
           a.modified == b.modified && a.info_next == b.info_next && a.info_holes == b.info_holes;
}

// The root 120 with replies 100, 110, 140; 110 carries 111 -> (112, 113 -> 114).
class Delete : public ::testing::Test {
protected:
    // Several tests call this again inside their loops to get a fresh tree for each case, so it
    // must rebuild everything and not rely on running once.
    void SetUp() override {
        test_backend_reset();
        fresh_library();
        add_or_go(CENTRE_POS);
        // The root is node 1 and the replies take the next numbers in order of creation: 100 is
        // node 2, 110 is 3, 140 is 4, and 111 to 114 are 5 to 8. The first unused node is then 9,
        // which a later test expects by number.
        r100 = add_node(1, 100);
        r110 = add_node(1, 110);
        r140 = add_node(1, 140);
        n111 = add_node(r110, 111);
        n112 = add_node(n111, 112);
        n113 = add_node(n111, 113);
        n114 = add_node(n113, 114);
        // Building the tree counts as a change, so the flag is cleared last; a 1 seen later comes
        // from the test itself.
        modified = 0;
    }
    // Takes the nodes below the root in order. Entry 1 of move_path is not written and must
    // already hold the root. An empty list stands on the root. The links are not checked, so the
    // caller must pass a real path.
    void stand_on(std::vector<std::uint32_t> nodes) {
        move_count = 1;
        the_index = 1;
        for (std::uint32_t n : nodes) {
            move_path[++move_count] = n;
            the_index = n;
        }
    }
    std::uint32_t r100 = 0, r110 = 0, r140 = 0, n111 = 0, n112 = 0, n113 = 0, n114 = 0;
};

TEST_F(Delete, ALeafGoesAtOnceWithoutAQuestion) {
    stand_on({r110, n111, n113, n114});
    cursor_x = 3;
    cursor_y = 4;
    std::uint32_t used = lib_used;
    // With an empty script there is no key to answer with, so the delete has to go through without
    // one.
    test_keys("");
    delete_command();
    EXPECT_EQ(test_row_text(17, 50), "");
    EXPECT_EQ(reply_squares(n113), std::vector<std::uint8_t>{});
    // The root and four moves made five entries; the line is now one shorter and ends on the
    // parent, 113.
    EXPECT_EQ(move_count, 4);
    EXPECT_EQ(the_index, n113);
    EXPECT_EQ(lib_used, used - 1);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(cursor_x, 3);
    EXPECT_EQ(cursor_y, 4);
    // This takes a node from the pool and so changes it, which is why it comes after the other
    // checks.
    EXPECT_EQ(node_alloc(), n114) << "the deleted move's node is taken next";
}

TEST_F(Delete, TwoYesAnswersDeleteTheMoveWithEverythingBelow) {
    stand_on({r110});
    std::uint32_t used = lib_used;
    // One answer in each case, so both the small and the capital letter are covered.
    test_keys("yY");
    delete_command();
    EXPECT_EQ(test_keys_left(), 0u);
    // The second question has replaced the first on row 17.
    EXPECT_EQ(test_row_text(17, 50), "Are you really sure ?");
    EXPECT_EQ(test_row_text(18, 50), "< Yes >");
    EXPECT_EQ(lib_used, used - 5);
    EXPECT_EQ(reply_squares(1), (std::vector<std::uint8_t>{100, 140}));
    EXPECT_EQ(move_count, 1);
    EXPECT_EQ(the_index, 1);
    EXPECT_EQ(modified, 1);
    // Release runs 114, 113, 112, 111, 110, and each node goes to the head of the list, so reading
    // from the head gives the reverse. Node 9, never used, follows once the five are through.
    EXPECT_EQ(free_list_head(6), (std::vector<std::uint32_t>{r110, n111, n112, n113, n114, 9}));
    EXPECT_EQ(node_alloc(), r110);
    EXPECT_EQ(node_alloc(), n111) << "then the deleted move's first reply";
}

TEST_F(Delete, TheFirstQuestionCountsTheMoveAndEverythingBelow) {
    struct count_case {
        std::vector<std::uint32_t> line;
        const char* question;
    };
    const count_case cases[] = {
        {{r110}, "Delete 5 moves ?"},
        {{r110, n111}, "Delete 4 moves ?"},
        {{r110, n111, n113}, "Delete 2 moves ?"},
    };
    // A single tree serves all the cases, since answering no leaves it whole.
    for (const count_case& c : cases) {
        stand_on(c.line);
        test_keys("n");
        delete_command();
        EXPECT_EQ(test_row_text(17, 50), c.question);
        EXPECT_EQ(test_row_text(18, 50), "< No >");
    }
}

TEST_F(Delete, NoAtEitherQuestionChangesNothing) {
    // "yn" declines at the second question. In "xyqN" the x and q are passed over: y answers the
    // first question and N the second, and no key may be left over.
    for (const char* answers : {"n", "N", "yn", "xyqN"}) {
        SetUp();
        stand_on({r110, n111});
        give_comment(n113, "keep");
        set_mark(n112);
        // The comment and the mark may have set the flag. If it were already 1, a delete that set
        // it again would not differ from the snapshot.
        modified = 0;
        snapshot before = take_snapshot();
        test_keys(answers);
        delete_command();
        EXPECT_EQ(test_keys_left(), 0u) << answers;
        EXPECT_TRUE(same(before, take_snapshot())) << answers;
    }
}

TEST_F(Delete, TheOtherRepliesKeepTheirOrder) {
    struct unlink_case {
        const char* name;
        std::uint8_t deleted;
        std::vector<std::uint8_t> left;
    };
    const unlink_case cases[] = {
        {"first reply", 100, {110, 140}},
        {"middle reply", 110, {100, 140}},
        {"last reply", 140, {100, 110}},
    };
    for (const unlink_case& c : cases) {
        SetUp();
        stand_on({find_child(1, c.deleted)});
        test_keys("yy");
        delete_command();
        EXPECT_EQ(reply_squares(1), c.left) << c.name;
        EXPECT_EQ(the_index, 1) << c.name;
    }
    SetUp();
    // 114 goes first so that 113 becomes a leaf; no question comes up then and no key script is
    // needed. 113 is the last of two replies, and 112 afterwards the only one.
    stand_on({r110, n111, n113, n114});
    delete_command();
    stand_on({r110, n111, n113});
    delete_command();
    EXPECT_EQ(reply_squares(n111), std::vector<std::uint8_t>{112});
    stand_on({r110, n111, n112});
    delete_command();
    EXPECT_EQ(lib_pool[n111].child, 0) << "the only reply gone";
}

TEST_F(Delete, MoveOneIsRefusedAndAnEmptyLibraryIgnored) {
    snapshot before = take_snapshot();
    delete_command();
    EXPECT_EQ(test_row_text(17, 50), "Can't delete first move!");
    EXPECT_TRUE(same(before, take_snapshot()));

    fresh_library();
    // The refusal was just seen on row 17. The row has to be blank before the next call, or the
    // empty text expected below would say nothing about that call.
    text_cell(17, 50);
    before = take_snapshot();
    delete_command();
    EXPECT_EQ(test_row_text(17, 50), "");
    EXPECT_TRUE(same(before, take_snapshot()));
}

// The operation itself, with the answer already given: it reads no key (the
// key script is empty) and reports what it did or why it did nothing.
TEST_F(Delete, TheOperationTakesTheAnswerAndReportsWhatItDid) {
    struct report_case {
        const char* name;
        std::vector<std::uint32_t> line;   // below the root; empty: on the root
        int confirmed;
        // 0 where no question is needed, which covers the root and a leaf; otherwise the size of
        // the sub-tree with the move itself, 5 for 110.
        std::uint32_t question;            // delete_question_moves beforehand
        int outcome;
        std::uint32_t moves;
        std::uint32_t freed;
    };
    const report_case cases[] = {
        {"the first move", {}, 1, 0, DELETE_FIRST_MOVE, 0, 0},
        {"a leaf, no answer needed", {r100}, 0, 0, DELETE_DONE, 1, 1},
        {"a sub-tree, declined", {r110}, 0, 5, DELETE_DECLINED, 0, 0},
        {"a sub-tree, confirmed", {r110}, 1, 5, DELETE_DONE, 5, 5},
        {"a smaller sub-tree, confirmed", {r110, n111, n113}, 1, 2, DELETE_DONE, 2, 2},
    };
    for (const report_case& c : cases) {
        SetUp();
        stand_on(c.line);
        std::uint32_t used = lib_used;
        std::uint16_t depth = move_count;
        test_keys("");
        EXPECT_EQ(delete_question_moves(), c.question) << c.name;
        // A leaf is deleted even with confirmed at 0; the answer counts only where
        // delete_question_moves gave a number above 0.
        delete_report r = delete_move(c.confirmed);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.moves, c.moves) << c.name;
        EXPECT_EQ(lib_used, used - c.freed) << c.name;
        EXPECT_EQ(modified, c.outcome == DELETE_DONE ? 1u : 0u) << c.name;
        EXPECT_EQ(move_count, c.outcome == DELETE_DONE ? depth - 1 : depth) << c.name;
        EXPECT_EQ(test_row_text(17, 50), "") << c.name << ": the operation draws nothing";
    }
    fresh_library();
    delete_report r = delete_move(1);
    EXPECT_EQ(r.outcome, DELETE_NOTHING) << "an empty library";
    EXPECT_EQ(delete_question_moves(), 0u);
}

TEST_F(Delete, CommentsAndMarksOfDeletedMovesAreGone) {
    // The lengths 4, 5, 4, 7 and 4 fill offsets 1 to 24. Only the root's and 140's comments
    // survive, so 5..9 is shut in between kept runs while 14..24 reaches the end.
    give_comment(1, "root");          // offsets 1..4
    give_comment(n111, "first");      // 5..9
    give_comment(r140, "kept");       // 10..13
    give_comment(n114, "deepest");    // 14..20
    give_comment(n112, "leaf");       // 21..24
    set_mark(n113);
    stand_on({r110});
    test_keys("yy");
    delete_command();

    recount_info_free();
    // The tail must fall back over both 21..24 and 14..20, whichever run is released first, and
    // stop behind the kept run 10..13.
    EXPECT_EQ(info_next, 14) << "runs at the end go back to the tail";
    EXPECT_EQ(info_holes, 5) << "the middle run became holes";
    EXPECT_EQ(info_free, INFO_SIZE - 4 - 4);
    // The child field is not checked, because the free list is linked through it.
    for (std::uint32_t n : {r110, n111, n112, n113, n114}) {
        EXPECT_EQ(lib_pool[n].info, 0) << n;
        EXPECT_EQ(lib_pool[n].sibling, 0) << n;
    }
    for (int offset = 5; offset <= 9; ++offset) EXPECT_EQ(info_area[offset], 0) << offset;
    EXPECT_EQ(node_info(r140), 10);
    EXPECT_EQ(node_info(1), 1);

    // The reused node starts unmarked and without a comment.
    update_mode = 1;
    add_or_go(110);
    EXPECT_EQ(the_index, r110);
    EXPECT_EQ(is_marked(the_index), 0);
    EXPECT_EQ(node_info(the_index), 0);
    add_or_go(111);
    EXPECT_EQ(the_index, n111) << "the next free node was the first reply";
    // Each add moves on to the new node, so the four moves now form one chain and take 110, 111,
    // 112 and 113 from the free list in turn. The last is the node that carried the mark.
    add_or_go(112);
    add_or_go(113);
    EXPECT_EQ(the_index, n113) << "the deleted marked node, taken again";
    EXPECT_EQ(is_marked(the_index), 0);
}

TEST_F(Delete, ALongChainIsReleasedDeepestFirst) {
    fresh_library();
    add_or_go(CENTRE_POS);
    std::uint32_t n = 1;
    // Squares run from 1 to 200 and repeat; only the links matter here. Each node is the sole
    // child of the one before, the deepest tree the pool can hold.
    for (int i = 2; i <= LIB_SIZE; ++i) n = add_node(n, static_cast<std::uint8_t>(1 + i % 200));
    ASSERT_EQ(lib_used, LIB_SIZE);
    // Every node is in use and none is waiting for reuse, so the list read at the end can only
    // come from this delete.
    ASSERT_EQ(free_head, 0);
    stand_on({2});
    test_keys("yy");
    delete_command();
    EXPECT_EQ(lib_used, 1);
    EXPECT_EQ(lib_pool[1].child, 0);
    std::vector<std::uint32_t> expected;
    for (int i = 2; i <= LIB_SIZE; ++i) expected.push_back(static_cast<std::uint32_t>(i));
    // Asks for one more node than can be free, as the root stays in use; a surplus entry would
    // show.
    EXPECT_EQ(free_list_head(LIB_SIZE), expected);
}

// Raw shapes over child and sibling links alike; release_nodes must free them
// in the order of the recursive definition.
std::uint32_t build_shape(int shape, int size, std::mt19937* rng) {
    std::vector<std::uint32_t> nodes;
    for (int i = 0; i < size; ++i) {
        std::uint32_t n = node_alloc();
        // Must come before the linking below, which takes a link of 0 as unused.
        node_init(n, static_cast<std::uint8_t>(1 + i % 239), 0);
        nodes.push_back(n);
    }
    for (int i = 1; i < size; ++i) {
        std::uint32_t prev = nodes[static_cast<std::size_t>(i - 1)];
        std::uint32_t n = nodes[static_cast<std::size_t>(i)];
        if (shape == 0) {
            lib_pool[prev].sibling = n;                       // one long sibling chain
        } else if (shape == 1) {
            (i % 2 ? lib_pool[prev].child : lib_pool[prev].sibling) = n;   // zig-zag
        } else {
            // Hang n on a random earlier node's free child or sibling link.
            for (;;) {
                // With i nodes placed there are 2i links and only i - 1 are taken, so a free one
                // always exists and the retries come to an end.
                std::uint32_t at = nodes[std::uniform_int_distribution<std::size_t>(0, static_cast<std::size_t>(i - 1))(*rng)];
                std::uint32_t& link = (*rng)() % 2 ? lib_pool[at].child : lib_pool[at].sibling;
                if (link == 0) {
                    link = n;
                    break;
                }
            }
        }
    }
    // The top node may have a sibling of its own, unlike a move that has been unlinked from its
    // parent.
    return nodes[0];
}

TEST_F(Delete, ReleaseOrderMatchesTheRecursiveDefinition) {
    // The fixed seed gives the same shapes on every run, so a failing case can be repeated.
    std::mt19937 rng(20240611);
    struct shape_case {
        const char* name;
        int shape;
        int size;
    };
    // The root takes one node, so LIB_SIZE - 1 fills the pool completely.
    const shape_case cases[] = {
        {"single node", 2, 1},      {"sibling chain", 0, LIB_SIZE - 1}, {"zig-zag", 1, LIB_SIZE - 1},
        {"random small", 2, 12},    {"random", 2, 500},                 {"random full", 2, LIB_SIZE - 1},
    };
    for (const shape_case& c : cases) {
        // Only shape 2 draws random numbers; the other two would build the same links each round.
        for (int round = 0; round < (c.shape == 2 ? 5 : 1); ++round) {
            fresh_library();
            add_or_go(CENTRE_POS);
            std::uint32_t top = build_shape(c.shape, c.size, &rng);
            std::vector<std::uint32_t> expected;
            // Has to be worked out before the release, which overwrites the child links it walks.
            reference_order(top, &expected);
            std::vector<std::uint32_t> after = free_list_head(1);
            // Siblings of the top node are freed too. A caller that wants to keep the later
            // replies must cut that link first.
            release_nodes(top);
            // The extra entry is the node that was next in line before the release, or nothing
            // when the pool was full; it shows that the old supply still follows the released
            // nodes.
            std::vector<std::uint32_t> got = free_list_head(expected.size() + 1);
            std::reverse(expected.begin(), expected.end());
            expected.insert(expected.end(), after.begin(), after.end());
            EXPECT_EQ(got, expected) << c.name;
            EXPECT_EQ(lib_used, 1) << c.name;
        }
    }
    release_nodes(0);
    EXPECT_EQ(lib_used, 1) << "releasing node 0 does nothing";
}

}  // namespace
