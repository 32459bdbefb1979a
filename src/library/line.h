// The current line of play, move entry and navigation.
#pragma once
#include <cstdint>

#include "state/state.h"

void cursor_to_pos(std::uint8_t square);
std::uint8_t on_line(std::uint8_t square);
void go_child(std::uint8_t square);
void add_or_go(std::uint8_t square);
void place_move(int x, int y);
int forced_reply(int* x, int* y);
void follow_forced();
void next_variant();
void back_one();
// Moves the line through every node below the current one in pre-order and
// stops at the first for which stop(node) returns nonzero: 1, the line stays
// there; 0, the walk ran out and the line is back where it started.
int walk_line_below(int (*stop)(std::uint32_t node));
void back_to_mark();
void back_to_branch();
void place_command();
