#include "library/delete.h"

#include <cstdio>

#include "state/state.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "screen/panel.h"

// ---------------------------------------------------------------- releasing nodes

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

// ---------------------------------------------------------------- deleting a move

static int confirm_delete(std::uint32_t below) {
    char question[40];
    std::snprintf(question, sizeof question, "Delete %lu moves ?", static_cast<unsigned long>(below) + 1);
    if (!ask_yes_no(question)) return 0;
    return ask_yes_no("Are you really sure ?");
}

static void unlink_from_parent(std::uint32_t parent, std::uint32_t n) {
    if (lib_pool[parent].child == n) {
        lib_pool[parent].child = lib_pool[n].sibling;
        return;
    }
    std::uint32_t cur = lib_pool[parent].child;
    while (cur != 0 && lib_pool[cur].sibling != n) cur = lib_pool[cur].sibling;
    if (cur != 0) lib_pool[cur].sibling = lib_pool[n].sibling;
}

void delete_move() {
    if (move_count == 1) {
        show_at(17, 50, "Can't delete first move!");
        return;
    }
    if (move_count == 0) return;
    std::uint32_t below = subtree_count();
    if (below >= 1) {
        if (!confirm_delete(below)) return;
        release_nodes(lib_pool[the_index].child);
    }
    unlink_from_parent(move_path[move_count - 1], the_index);
    add_to_line_counts(move_count - 1, -static_cast<std::int64_t>(below) - 1);
    release_comment(the_index, 1);
    free_node(the_index);
    --move_count;
    the_index = move_path[move_count];
    ++lib_generation;
    modified = 1;
}
