#include "library/pool.h"

#include "state/state.h"
#include "screen/board.h"
#include "screen/panel.h"

// ---------------------------------------------------------------- reset

static void show_credit_line() {
    show_at(1, 1, "Opening library editor for five-in-a-row");
}

// Every usable node goes on the free list in index order, so allocation
// after a reset hands out 1, 2, 3, ...
static void chain_free_nodes() {
    for (int i = 1; i <= LIB_SIZE; ++i) {
        lib_pool[i].pos = 32;
        lib_pool[i].flags = 32;
        lib_pool[i].child = static_cast<std::uint16_t>(i + 1);
        lib_pool[i].sibling = 0;
        lib_pool[i].info = 0;
    }
    lib_pool[LIB_SIZE].child = 0;
    lib_pool[0].child = 0;
    free_head = 1;
    lib_used = 0;
}

static void clear_board_state() {
    for (int square = 1; square <= 240; ++square) {
        board[square] = '.';
        board_shadow[square] = '.';
    }
}

void lib_reset() {
    show_credit_line();
    chain_free_nodes();
    clear_board_state();
    the_index = 0;
    move_count = 0;
    cursor_drawn_x = 8;
    cursor_drawn_y = 8;
    cursor_x = 8;
    cursor_y = 8;
    var_node = 0;
    info_next = 1;
    info_free = INFO_SIZE;
    info_holes = 0;
    update_mode = 0;
    modified = 0;
}

// ---------------------------------------------------------------- nodes

std::uint16_t node_alloc() {
    std::uint16_t n = free_head;
    if (n != 0) free_head = lib_pool[n].child;
    return n;
}

void node_init(std::uint16_t n, std::uint8_t pos, std::uint8_t flags) {
    lib_pool[n].pos = pos;
    lib_pool[n].flags = flags;
    lib_pool[n].child = 0;
    lib_pool[n].sibling = 0;
    ++lib_used;
}

// ---------------------------------------------------------------- child lists

// A new child goes before the first child with a strictly greater square,
// so an equal square stays ahead of it.
void insert_child(std::uint16_t parent, std::uint16_t n) {
    lib_node& p = lib_pool[parent];
    std::uint8_t key = lib_pool[n].pos;
    if (p.child == 0) {
        p.child = n;
        return;
    }
    if (key < lib_pool[p.child].pos) {
        lib_pool[n].sibling = p.child;
        p.child = n;
        return;
    }
    std::uint16_t cur = p.child;
    for (;;) {
        std::uint16_t next = lib_pool[cur].sibling;
        if (next == 0) {
            lib_pool[cur].sibling = n;
            return;
        }
        if (key < lib_pool[next].pos) {
            lib_pool[n].sibling = next;
            lib_pool[cur].sibling = n;
            return;
        }
        cur = next;
    }
}

std::uint16_t find_child(std::uint16_t parent, std::uint8_t square) {
    for (std::uint16_t cur = lib_pool[parent].child; cur != 0; cur = lib_pool[cur].sibling)
        if (lib_pool[cur].pos == square) return cur;
    return 0;
}

std::uint16_t child_at(std::uint8_t square) {
    if (the_index == 0) return 0;
    return find_child(the_index, square);
}

// ---------------------------------------------------------------- counts

// A full stack drops the sibling rather than overrun walk_stack.
std::uint16_t preorder_next(std::uint16_t cur, int* depth) {
    std::uint16_t sib = lib_pool[cur].sibling;
    if (sib != 0 && *depth < WALK_STACK_SIZE) walk_stack[(*depth)++] = sib;
    std::uint16_t next = lib_pool[cur].child;
    if (next == 0 && *depth > 0) next = walk_stack[--*depth];
    return next;
}

std::uint16_t subtree_count() {
    std::uint16_t count = 0;
    int depth = 0;
    for (std::uint16_t cur = lib_pool[the_index].child; cur != 0; cur = preorder_next(cur, &depth)) ++count;
    return count;
}

void var_counts(std::uint16_t* children, std::uint16_t* below) {
    std::uint16_t n = 0;
    for (std::uint16_t cur = lib_pool[the_index].child; cur != 0; cur = lib_pool[cur].sibling) ++n;
    *children = n;
    *below = subtree_count();
}

// ---------------------------------------------------------------- marks and flags

std::uint16_t node_info(std::uint16_t n) { return lib_pool[n].info; }

std::uint8_t is_marked(std::uint16_t n) { return flag_test(FLAG_MARK, lib_pool[n].flags); }

void set_mark(std::uint16_t n) { flag_set(FLAG_MARK, &lib_pool[n].flags); }

void clear_mark(std::uint16_t n) { flag_clear(FLAG_MARK, &lib_pool[n].flags); }

std::uint8_t flag_test(std::uint8_t mask, std::uint8_t byte) { return static_cast<std::uint8_t>(mask & byte); }

void flag_set(std::uint8_t mask, std::uint8_t* byte) { *byte = static_cast<std::uint8_t>(*byte | mask); }

void flag_clear(std::uint8_t mask, std::uint8_t* byte) { *byte = static_cast<std::uint8_t>(*byte & ~mask); }
