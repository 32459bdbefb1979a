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
// Those chains can run to 7999 links, so the walk keeps its own stack of
// nodes with the step each one is at instead of recursing.
constexpr std::uint8_t STEP_CHILD = 0;
constexpr std::uint8_t STEP_SIBLING = 1;
constexpr std::uint8_t STEP_FREE = 2;

struct release_frame {
    std::uint16_t node;
    std::uint8_t step;
};

static release_frame release_stack[LIB_SIZE + 1];

static void free_node(std::uint16_t n) {
    lib_pool[n].child = free_head;
    lib_pool[n].sibling = 0;
    free_head = n;
    --lib_used;
    release_comment(n, 1);
}

static void push_frame(int* depth, std::uint16_t n) {
    if (n == 0 || *depth >= LIB_SIZE + 1) return;
    release_stack[*depth].node = n;
    release_stack[*depth].step = STEP_CHILD;
    ++*depth;
}

void release_nodes(std::uint16_t n) {
    int depth = 0;
    push_frame(&depth, n);
    while (depth > 0) {
        release_frame& top = release_stack[depth - 1];
        std::uint16_t node = top.node;
        if (top.step == STEP_CHILD) {
            top.step = STEP_SIBLING;
            push_frame(&depth, lib_pool[node].child);
        } else if (top.step == STEP_SIBLING) {
            top.step = STEP_FREE;
            push_frame(&depth, lib_pool[node].sibling);
        } else {
            --depth;
            free_node(node);
        }
    }
}

// ---------------------------------------------------------------- deleting a move

static int confirm_delete(std::uint16_t below) {
    char question[40];
    std::snprintf(question, sizeof question, "Delete %d moves ?", below + 1);
    if (!ask_yes_no(question)) return 0;
    return ask_yes_no("Are you really sure ?");
}

static void unlink_from_parent(std::uint16_t parent, std::uint16_t n) {
    if (lib_pool[parent].child == n) {
        lib_pool[parent].child = lib_pool[n].sibling;
        return;
    }
    std::uint16_t cur = lib_pool[parent].child;
    while (cur != 0 && lib_pool[cur].sibling != n) cur = lib_pool[cur].sibling;
    if (cur != 0) lib_pool[cur].sibling = lib_pool[n].sibling;
}

void delete_move() {
    if (move_count == 1) {
        show_at(17, 50, "Can't delete first move!");
        return;
    }
    if (move_count == 0) return;
    std::uint16_t below = subtree_count();
    if (below >= 1) {
        if (!confirm_delete(below)) return;
        release_nodes(lib_pool[the_index].child);
    }
    unlink_from_parent(move_path[move_count - 1], the_index);
    free_node(the_index);
    --move_count;
    the_index = move_path[move_count];
    modified = 1;
}
