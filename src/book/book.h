// The library as an opening book: loaded once with the one reader, its
// position index built once, then asked for the replies it holds to a
// game's position in any of the board's eight orientations and in any order
// of the moves that led there.
#pragma once
#include <cstdint>

#include "book/game.h"

constexpr int BOOK_ERROR_MAX = 300;

struct book_load_report {
    std::uint32_t moves;       // nodes of the library
    int damaged;               // 1 when the file was damaged or did not fit: what was read is the book
    char problem[BOOK_ERROR_MAX + 1];   // why the file cannot be used, or what its damage was
};

// Reads the library file and builds its index. 1 when the book can be used
// (report->problem then names any damage), 0 when it cannot (not there, not
// readable, no moves, or no memory for the index).
int book_load(const char* path, book_load_report* report);

// The replies the library holds to the game's position, each mapped back
// through the orientation the game stands in to the library's line, legal
// in the game, without repeats: those of the first line to the position in
// the library's order first, in their list order, then those of the later
// lines. How many, up to max.
constexpr int BOOK_REPLIES_MAX = BOARD_LINES * BOARD_LINES;
int book_replies(const book_game* game, std::uint8_t* replies, int max);
