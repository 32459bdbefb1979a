// The node pool and the move tree.
#pragma once
#include <cstdint>

#include "state/state.h"

// An empty library: no nodes, no comments, no line, Display Mode, nothing
// changed. It draws nothing; a caller on screen shows the credit line first
// and makes the board view forget its picture after.
void lib_reset();
std::uint32_t node_alloc();
void node_init(std::uint32_t n, std::uint8_t pos, std::uint8_t flags);
void insert_child(std::uint32_t parent, std::uint32_t n);
std::uint32_t find_child(std::uint32_t parent, std::uint8_t square);
std::uint32_t child_at(std::uint8_t square);
// One step of a pre-order walk over child and sibling links: cur's sibling
// waits on walk_stack (*depth entries), then its child, else the latest
// waiting sibling, comes next; 0 when the walk is over.
std::uint32_t preorder_next(std::uint32_t cur, int* depth);
// Moves below the current node, and its replies with them.
std::uint32_t subtree_count();
void var_counts(std::uint32_t* children, std::uint32_t* below);
// Adds change to the counts of move_path[1..depth], the nodes above a move
// that was added or deleted below move_path[depth].
void add_to_line_counts(int depth, std::int64_t change);
// Counts the moves below every node of the tree afresh.
void recount_below();
std::uint32_t node_info(std::uint32_t n);
std::uint8_t is_marked(std::uint32_t n);
void set_mark(std::uint32_t n);
void clear_mark(std::uint32_t n);
std::uint8_t flag_test(std::uint8_t mask, std::uint8_t byte);
void flag_set(std::uint8_t mask, std::uint8_t* byte);
void flag_clear(std::uint8_t mask, std::uint8_t* byte);
