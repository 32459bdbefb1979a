// SGF (FF[1] to FF[4]) in and out: the point notation, the text values, and
// the reader that carries each game tree into the open library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/record_file.h"

// The point of a square: column letter, then row letter from the top, as
// the board is drawn ("hh" is the centre), terminated.
void sgf_point(std::uint8_t pos, char out[3]);
// The square of a point value, or 0 when it is no point of the 15 x 15 board.
std::uint8_t sgf_square(const char* value, std::size_t length);

// The private property that carries the editor's flag bits 3..0 of a move.
constexpr char SGF_FLAGS_PROPERTY[] = "XF";

// How a file is read: every game tree whole, or only the main line of each
// (as games reads records), cut after max_moves moves (0: all); charset, when
// not null, is used in place of every CA. source, when not null, is the
// file the text was read into: the memory of the game trees read goes back
// as the reading goes on.
// not null, is used in place of every CA.
// rule, when not RULE_NONE (rules/rules.h), takes only the game trees whose
// RU names that rule or no rule the reader knows.
struct sgf_read_options {
    int main_line;
    int max_moves;
    const char* charset;
    record_text* source;
    int rule = 0;   // RULE_NONE
};
// The rule an RU value names (rules/rules.h: freestyle, standard, renju), or
// RULE_NONE when it names none of them.
int sgf_rule_of(const char* text, std::size_t size);
// Called after each game tree is carried, with its number from 1 and 1 when
// the file holds several; the tool reports `carried` and then clears it.
typedef void (*sgf_game_done)(int game, int several);

// Carries every game tree of text into the open library (carry.h). Returns
// 1 when the whole text was read; 0 when it stopped being SGF (what came
// before is carried) or held no game tree, with why in *error.
int sgf_carry(const char* text, std::size_t size, const sgf_read_options* options, sgf_game_done done,
              const char** error);
