// Piskvork game records (.psq): a first line "Piskvorky 15x15, ...", then one
// "x,y,time" line per move, x and y counted from 1 at the top-left corner,
// up to the first line that is no move.
#pragma once
#include <string>

// 1 when text begins as a .psq record does.
int psq_is_game(const std::string& text);
// Carries the game's first max_moves moves (0: all) into the open library
// as one line (carry.h).
void psq_carry(const std::string& text, int max_moves);
