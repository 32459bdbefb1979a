#include "library/delete.h"

#include "changes/touched.h"
#include "state/state.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"

// ---------------------------------------------------------------------------
// Releasing nodes

// The release order is post-order over child and sibling links alike: a
// node's child sub-tree, then its following siblings, then the node itself.
// Those chains can run through the whole pool, so the walk keeps no stack
// of its own: a node's comment goes back as the walk reaches it, and its
// info field then holds the node it was reached from. A link is cut once
// the walk has followed it, so coming back to a node shows what is left.

static void free_node(std::uint32_t n) {
    lib_pool[n].child = free_head;
    lib_pool[n].sibling = 0;
    lib_pool[n].info = 0;
    free_head = n;
    --lib_used;
}

static void reach(std::uint32_t n, std::uint32_t from) {
    touch_node(n);
    release_comment(n, 1);
    lib_pool[n].info = from;
}

void release_nodes(std::uint32_t n) {
    if (n == 0) return;
    reach(n, 0);
    std::uint32_t cur = n;
    for (;;) {
        lib_node& node = lib_pool[cur];
        std::uint32_t next = node.child != 0 ? node.child : node.sibling;
        if (next != 0) {
            if (node.child != 0) node.child = 0;
            else node.sibling = 0;
            reach(next, cur);
            cur = next;
            continue;
        }
        std::uint32_t from = node.info;
        free_node(cur);
        if (cur == n) return;
        cur = from;
    }
}

// ---------------------------------------------------------------------------
// Deleting a move

static void unlink_from_parent(std::uint32_t parent, std::uint32_t n) {
    if (lib_pool[parent].child == n) {
        touch_node(parent);
        lib_pool[parent].child = lib_pool[n].sibling;
        return;
    }
    std::uint32_t cur = lib_pool[parent].child;
    while (cur != 0 && lib_pool[cur].sibling != n) cur = lib_pool[cur].sibling;
    if (cur == 0) return;
    touch_node(cur);
    lib_pool[cur].sibling = lib_pool[n].sibling;
}

std::uint32_t delete_question_moves() {
    if (move_count < 2 || subtree_count() == 0) return 0;
    return subtree_count() + 1;
}

static void delete_move_now() {
    std::uint32_t below = subtree_count();
    if (below >= 1) release_nodes(lib_pool[the_index].child);
    unlink_from_parent(move_path[move_count - 1], the_index);
    add_to_line_counts(move_count - 1, -static_cast<std::int64_t>(below) - 1);
    release_comment(the_index, 1);
    touch_node(the_index);
    free_node(the_index);
    --move_count;
    the_index = move_path[move_count];
    ++lib_generation;
    modified = 1;
}

delete_report delete_move(int confirmed) {
    delete_report report = {DELETE_NOTHING, 0};
    if (move_count == 1) report.outcome = DELETE_FIRST_MOVE;
    if (move_count < 2) return report;
    std::uint32_t moves = subtree_count() + 1;
    if (moves > 1 && !confirmed) {
        report.outcome = DELETE_DECLINED;
        return report;
    }
    delete_move_now();
    report.outcome = DELETE_DONE;
    report.moves = moves;
    return report;
}
