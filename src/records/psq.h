// Piskvork game records (.psq): a first line "Piskvorky 20x20, 11:11, 0", then
// one move a line, "x,y,time" or "x,y" (x and y from 1 at the top-left corner,
// spaces allowed around the numbers, blank lines and CR LF line ends too), and
// after the moves the lines of the players (engines) and a last line (a
// result such as -1 or 0, or the rule's name).
#pragma once
#include <cstddef>

// 1 when text begins as a .psq record does.
int psq_is_game(const char* text, std::size_t size);
// Carries the game's first max_moves moves (0: all) into the open library
// as one line (carry.h).
void psq_carry(const char* text, std::size_t size, int max_moves);
