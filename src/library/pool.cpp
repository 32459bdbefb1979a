#include "library/pool.h"

#include "changes/touched.h"
#include "state/state.h"

// ---------------------------------------------------------------------------
// Reset

// Every usable node is free, and allocation after a reset hands out 1, 2,
// 3, ...: nodes above the high-water mark lib_top count as free without
// being chained, so the reset writes nothing of the pool, however large.
// The arenas go back to the sizes the run was started with.
static void free_all_nodes() {
    arena_setup(pool_nodes_wanted, info_bytes_wanted);
    lib_pool[0].child = 0;
    free_head = 0;
    lib_top = 0;
    lib_used = 0;
}

// The board view's picture is the view's own: its callers tell it to forget
// the old library's (board_view_forget).
void lib_reset() {
    free_all_nodes();
    ++lib_generation;
    the_index = 0;
    move_count = 0;
    cursor_x = 8;
    cursor_y = 8;
    var_node = 0;
    info_next = 1;
    info_free = info_size;
    info_holes = 0;
    update_mode = 0;
    modified = 0;
}

// ---------------------------------------------------------------------------
// Nodes

// Nodes given back come first, most recent first; then the never used.
std::uint32_t node_alloc() {
    std::uint32_t n = free_head;
    if (n != 0) {
        touch_node(n);
        free_head = lib_pool[n].child;
        return n;
    }
    if (lib_top < lib_size) return ++lib_top;
    return 0;
}

void node_init(std::uint32_t n, std::uint8_t pos, std::uint8_t flags) {
    lib_pool[n].pos = pos;
    lib_pool[n].flags = flags;
    lib_pool[n].child = 0;
    lib_pool[n].sibling = 0;
    lib_pool[n].info = 0;
    lib_pool[n].below = 0;
    ++lib_used;
}

// ---------------------------------------------------------------------------
// Child lists

// A new child goes before the first child with a strictly greater square,
// so an equal square stays ahead of it.
void insert_child(std::uint32_t parent, std::uint32_t n) {
    lib_node& p = lib_pool[parent];
    std::uint8_t key = lib_pool[n].pos;
    if (p.child == 0) {
        touch_node(parent);
        p.child = n;
        return;
    }
    if (key < lib_pool[p.child].pos) {
        touch_node(parent);
        lib_pool[n].sibling = p.child;
        p.child = n;
        return;
    }
    std::uint32_t cur = p.child;
    for (;;) {
        std::uint32_t next = lib_pool[cur].sibling;
        if (next == 0) {
            touch_node(cur);
            lib_pool[cur].sibling = n;
            return;
        }
        if (key < lib_pool[next].pos) {
            touch_node(cur);
            lib_pool[n].sibling = next;
            lib_pool[cur].sibling = n;
            return;
        }
        cur = next;
    }
}

std::uint32_t find_child(std::uint32_t parent, std::uint8_t square) {
    for (std::uint32_t cur = lib_pool[parent].child; cur != 0; cur = lib_pool[cur].sibling)
        if (lib_pool[cur].pos == square) return cur;
    return 0;
}

std::uint32_t child_at(std::uint8_t square) {
    if (the_index == 0) return 0;
    return find_child(the_index, square);
}

// ---------------------------------------------------------------------------
// Counts

// A full stack drops the sibling rather than overrun walk_stack.
std::uint32_t preorder_next(std::uint32_t cur, int* depth) {
    std::uint32_t sib = lib_pool[cur].sibling;
    if (sib != 0 && *depth < WALK_STACK_SIZE) walk_stack[(*depth)++] = sib;
    std::uint32_t next = lib_pool[cur].child;
    if (next == 0 && *depth > 0) next = walk_stack[--*depth];
    return next;
}

// Every node keeps the number of moves below it, so no key walks a sub-tree
// to show or use it: a move added or deleted changes the counts of the line
// above it, and a read that added moves counts the whole tree once.
std::uint32_t subtree_count() { return lib_pool[the_index].below; }

void var_counts(std::uint32_t* children, std::uint32_t* below) {
    std::uint32_t n = 0;
    for (std::uint32_t cur = lib_pool[the_index].child; cur != 0; cur = lib_pool[cur].sibling) ++n;
    *children = n;
    *below = subtree_count();
}

void add_to_line_counts(int depth, std::int64_t change) {
    touch_line(depth, change);
    for (int k = 1; k <= depth; ++k)
        lib_pool[move_path[k]].below = static_cast<std::uint32_t>(lib_pool[move_path[k]].below + change);
}

// Post-order on a stack of the line's depth: a node's count is final when
// the walk leaves it, and goes to its parent then. A tree is never deeper
// than a line; a deeper one would only be counted short, never overrun.
void recount_below() {
    if (lib_used == 0) return;
    std::uint32_t path[MAX_LINE + 1];
    int d = 0;
    path[0] = 1;
    lib_pool[1].below = 0;
    std::uint32_t cur = lib_pool[1].child;
    for (;;) {
        if (cur != 0 && d < MAX_LINE) {
            lib_pool[cur].below = 0;
            path[++d] = cur;
            cur = lib_pool[cur].child;
            continue;
        }
        if (d == 0) break;
        std::uint32_t done = path[d--];
        lib_pool[path[d]].below += lib_pool[done].below + 1;
        cur = lib_pool[done].sibling;
    }
}

// ---------------------------------------------------------------------------
// Marks and flags

std::uint32_t node_info(std::uint32_t n) { return lib_pool[n].info; }

std::uint8_t is_marked(std::uint32_t n) { return flag_test(FLAG_MARK, lib_pool[n].flags); }

void set_mark(std::uint32_t n) {
    touch_node(n);
    flag_set(FLAG_MARK, &lib_pool[n].flags);
}

void clear_mark(std::uint32_t n) {
    touch_node(n);
    flag_clear(FLAG_MARK, &lib_pool[n].flags);
}

std::uint8_t flag_test(std::uint8_t mask, std::uint8_t byte) { return static_cast<std::uint8_t>(mask & byte); }

void flag_set(std::uint8_t mask, std::uint8_t* byte) { *byte = static_cast<std::uint8_t>(*byte | mask); }

void flag_clear(std::uint8_t mask, std::uint8_t* byte) { *byte = static_cast<std::uint8_t>(*byte & ~mask); }
