// The game the manager plays with the book engine, as it was told: the
// stones of both sides in the order they came, each the engine's own or the
// opponent's, and the rule. Which side is black follows from the number of
// stones alone: with an even count black is to move, so the side to move is
// the engine. Every question about the game (a line for the library's
// index, a board for the rules, a sequence for the engine behind) is made
// from this one record.
#pragma once
#include <cstdint>

#include "rules/rules.h"

constexpr int GAME_OWN = 1;        // the engine's stone, as the protocol numbers them
constexpr int GAME_OPPONENT = 2;   // the manager's

struct game_stone {
    std::uint8_t square;
    std::uint8_t who;   // GAME_OWN or GAME_OPPONENT
};

struct book_game {
    game_stone stones[BOARD_LINES * BOARD_LINES];
    int count;
    std::uint8_t who_on[256];   // by square: 0 empty, else who
    int rule;                   // RULE_* of rules/rules.h
};

void game_clear(book_game* game);
// 1 when placed; 0 when the square is no square or holds a stone.
int game_place(book_game* game, std::uint8_t square, int who);
// 1 when the stone on square was taken off, 0 when there was none.
int game_take_back(book_game* game, std::uint8_t square);
// The colour of the side to move's stones: STONE_BLACK with an even count.
int game_side_to_move(const book_game* game);
// The colour of a stone of who.
int game_colour(const book_game* game, int who);
// The stones as a line into line[1..]: black's at the odd places, white's at
// the even ones, each side in the order its stones came. Its length, or -1
// when the counts of the sides allow no such line (black must have as many
// stones as white or one more).
int game_line(const book_game* game, std::uint8_t* line);
// The stones on a board of the rules.
void game_board(const book_game* game, rules_board* board);
// 1 when the side to move may play square: a square, empty, and under
// renju no foul for black. Only a question of renju reads the board (the
// game's stones, game_board), so other rules may pass one never filled.
int game_move_legal(const book_game* game, rules_board* board, std::uint8_t square);
// 1 when game_move_legal reads the board.
int game_needs_board(const book_game* game);
