// SGF (FF[1] to FF[4], GM[4]) in and out: the point notation, the text
// values, and the reader that carries each game tree into the open library.
#pragma once
#include <cstdint>
#include <string>

// The point of a square: column letter, then row letter from the top, as
// the board is drawn ("hh" is the centre), terminated.
void sgf_point(std::uint8_t pos, char out[3]);
// The square of a point value, or 0 when it is no point of the 15 x 15 board.
std::uint8_t sgf_square(const std::string& value);

// A text value: ']' and '\' escaped.
std::string sgf_escape(const char* text);

// Carries every game tree of text into the open library (carry.h), counting
// what cannot be carried in `carried`. With main_line only the first
// variation at each branch is read, and at most max_moves moves of it
// (0: all). Returns 1 when the whole text was read; 0 when it stopped being
// SGF, with what happened and where in *error (what came before is carried).
int sgf_carry(const std::string& text, int main_line, int max_moves, std::string* error);
// sgf_carry, with where the text stopped being SGF reported as tool_fail does.
void sgf_carry_file(const char* path, const std::string& text, int main_line, int max_moves);
