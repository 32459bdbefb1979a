// The current line of play, move entry and navigation.
#pragma once
#include <cstdint>

#include "state/state.h"

// What playing a square did (add_or_go, place_move, place_command).
constexpr int MOVE_FOLLOWED = 0;    // an existing reply played, or nothing playable there
constexpr int MOVE_ADDED = 1;       // a new move added below the current one and played
constexpr int MOVE_POOL_FULL = 2;   // a new move wanted, but no node was free: nothing added

void cursor_to_pos(std::uint8_t square);
// The line back to the root (node 1), or empty when the library holds no
// move; the Var row to be written afresh, the cursor on the centre. Where a
// load or a merge leaves the user.
void line_to_root();
std::uint8_t on_line(std::uint8_t square);
void go_child(std::uint8_t square);
int add_or_go(std::uint8_t square);
int place_move(int x, int y);
int forced_reply(int* x, int* y);
void follow_forced();
void next_variant();
void back_one();
// A walk of the line through every node below the one it starts from, in
// pre-order, stopping at each node for which test(node, context) holds.
typedef int (*walk_test)(std::uint32_t node, const void* context);
struct line_walk {
    walk_test test;
    const void* context;
    std::uint16_t start;    // the line's length where the walk started
    std::uint32_t next;     // the node to visit next; 0: the latest sibling waiting on walk_stack
    std::uint32_t hit;      // the node the walk stands on, 0 before the first hit
    int top;                // entries of walk_stack the walk holds
};
void walk_start(line_walk* walk, walk_test test, const void* context);
// Moves the line on to the next hit: 1, the line stands on it; 0, the walk
// ran out and the line is back where it started.
int walk_next(line_walk* walk);
// Moves the line through every node below the current one in pre-order and
// stops at the first for which stop(node) returns nonzero: 1, the line stays
// there; 0, the walk ran out and the line is back where it started.
int walk_line_below(int (*stop)(std::uint32_t node));
void back_to_mark();
void back_to_branch();
int place_command();
