#include "library/line.h"

#include "state/geometry.h"
#include "state/state.h"
#include "library/pool.h"

// ---------------------------------------------------------------------------
// The line

// A line of distinct squares never exceeds the board, but the array stays
// safe even if a caller tries.
static void push_move(std::uint32_t n) {
    if (move_count >= MAX_LINE) return;
    ++move_count;
    move_path[move_count] = n;
    the_index = n;
}

static void take_back() {
    --move_count;
    the_index = move_path[move_count];
}

static std::uint8_t cursor_square() { return square_at(cursor_x, cursor_y); }

void cursor_to_pos(std::uint8_t square) {
    cursor_x = static_cast<std::uint16_t>(square_column(square));
    cursor_y = static_cast<std::uint16_t>(square_row(square));
}

void line_to_root() {
    if (lib_used > 0) {
        the_index = 1;
        move_count = 1;
        move_path[1] = 1;
    } else {
        the_index = 0;
        move_count = 0;
    }
    var_node = 0;
    cursor_to_pos(CENTRE_POS);
}

std::uint8_t on_line(std::uint8_t square) {
    for (int k = 1; k <= move_count; ++k)
        if (lib_pool[move_path[k]].pos == square) return square;
    return 0;
}

// ---------------------------------------------------------------------------
// Playing a move

void go_child(std::uint8_t square) {
    if (move_count < 1) return;
    std::uint32_t n = child_at(square);
    if (n != 0) push_move(n);
}

// A refused move still counts as a change, as it always has: the library
// is marked modified whether or not a node was free.
int add_or_go(std::uint8_t square) {
    if (child_at(square) != 0 || on_line(square) != 0 || move_count >= MAX_LINE) {
        go_child(square);
        return MOVE_FOLLOWED;
    }
    std::uint32_t n = node_alloc();
    if (n == 0) {
        modified = 1;
        return MOVE_POOL_FULL;
    }
    node_init(n, square, 0);
    insert_child(the_index, n);
    push_move(n);
    add_to_line_counts(move_count - 1, 1);
    ++lib_generation;
    modified = 1;
    return MOVE_ADDED;
}

int place_move(int x, int y) {
    std::uint8_t square = square_at(x, y);
    int result = MOVE_FOLLOWED;
    if (update_mode)
        result = add_or_go(square);
    else
        go_child(square);
    cursor_x = static_cast<std::uint16_t>(x);
    cursor_y = static_cast<std::uint16_t>(y);
    return result;
}

int forced_reply(int* x, int* y) {
    std::uint32_t first = lib_pool[the_index].child;
    if (first == 0 || lib_pool[first].sibling != 0) {
        *x = 0;
        *y = 0;
        return 0;
    }
    std::uint8_t square = lib_pool[first].pos;
    *x = square_column(square);
    *y = square_row(square);
    return 1;
}

// Each step normally pushes the single reply; stopping when the line did not
// grow keeps the walk finite even on a line that cannot take another move.
void follow_forced() {
    int x = 0;
    int y = 0;
    while (forced_reply(&x, &y)) {
        std::uint16_t before = move_count;
        place_move(x, y);
        if (move_count == before) return;
    }
}

int place_command() {
    int x = 0;
    int y = 0;
    if (!update_mode && forced_reply(&x, &y)) return place_move(x, y);
    return place_move(cursor_x, cursor_y);
}

// ---------------------------------------------------------------------------
// Navigation

// Child lists are sorted, so this steps through the replies in square order
// and wraps from the last to the first.
void next_variant() {
    std::uint8_t ref = cursor_square();
    std::uint32_t first = lib_pool[the_index].child;
    if (first == 0) return;
    std::uint32_t target = first;
    for (std::uint32_t cur = first; cur != 0; cur = lib_pool[cur].sibling) {
        if (lib_pool[cur].pos > ref) {
            target = cur;
            break;
        }
    }
    cursor_to_pos(lib_pool[target].pos);
}

void back_one() {
    if (move_count < 2) return;
    cursor_to_pos(lib_pool[the_index].pos);
    take_back();
}

// walk_stack holds pairs: a sibling still to visit, then the line's length at
// its elder brother, which the sibling replaces on the line. The walk steps
// past a hit only when it is asked for the next one, so whatever is done at
// the hit comes before the walk's next change to walk_stack.
void walk_start(line_walk* walk, walk_test test, const void* context) {
    walk->test = test;
    walk->context = context;
    walk->start = move_count;
    walk->next = lib_pool[the_index].child;
    walk->hit = 0;
    walk->top = 0;
}

static void step_past(line_walk* walk, std::uint32_t cur) {
    if (lib_pool[cur].sibling != 0 && walk->top + 2 <= WALK_STACK_SIZE) {
        walk_stack[walk->top++] = lib_pool[cur].sibling;
        walk_stack[walk->top++] = move_count;
    }
    walk->next = lib_pool[cur].child;
}

int walk_next(line_walk* walk) {
    if (walk->hit != 0) step_past(walk, walk->hit);
    walk->hit = 0;
    for (;;) {
        std::uint32_t cur = walk->next;
        if (cur != 0 && move_count < MAX_LINE) {
            push_move(cur);
            if (walk->test(cur, walk->context)) {
                walk->hit = cur;
                return 1;
            }
            step_past(walk, cur);
        } else if (walk->top > 0) {
            std::uint16_t depth = static_cast<std::uint16_t>(walk_stack[--walk->top]);
            walk->next = walk_stack[--walk->top];
            move_count = depth - 1;
        } else {
            break;
        }
    }
    move_count = walk->start;
    the_index = move_path[walk->start];
    return 0;
}

static int stop_test(std::uint32_t node, const void* context) {
    return (*static_cast<int (*const*)(std::uint32_t)>(context))(node);
}

int walk_line_below(int (*stop)(std::uint32_t node)) {
    line_walk walk;
    walk_start(&walk, stop_test, &stop);
    return walk_next(&walk);
}

void back_to_mark() {
    while (move_count > 1) {
        back_one();
        if (is_marked(the_index)) return;
    }
}

void back_to_branch() {
    while (move_count > 1) {
        back_one();
        std::uint32_t first = lib_pool[the_index].child;
        if (first != 0 && lib_pool[first].sibling != 0) return;   // two replies or more
    }
}
