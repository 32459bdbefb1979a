// The node pool and the move tree.
#pragma once
#include <cstdint>

#include "state/state.h"

void lib_reset();
std::uint16_t node_alloc();
void node_init(std::uint16_t n, std::uint8_t pos, std::uint8_t flags);
void insert_child(std::uint16_t parent, std::uint16_t n);
std::uint16_t find_child(std::uint16_t parent, std::uint8_t square);
std::uint16_t child_at(std::uint8_t square);
// One step of a pre-order walk over child and sibling links: cur's sibling
// waits on walk_stack (*depth entries), then its child, else the latest
// waiting sibling, comes next; 0 when the walk is over.
std::uint16_t preorder_next(std::uint16_t cur, int* depth);
std::uint16_t subtree_count();
void var_counts(std::uint16_t* children, std::uint16_t* below);
std::uint16_t node_info(std::uint16_t n);
std::uint8_t is_marked(std::uint16_t n);
void set_mark(std::uint16_t n);
void clear_mark(std::uint16_t n);
std::uint8_t flag_test(std::uint8_t mask, std::uint8_t byte);
void flag_set(std::uint8_t mask, std::uint8_t* byte);
void flag_clear(std::uint8_t mask, std::uint8_t* byte);
