// The book engine's game record (game.h).
#include "book/game.h"

#include <cstring>

void game_clear(book_game* game) {
    game->count = 0;
    std::memset(game->who_on, 0, sizeof game->who_on);
}

int game_place(book_game* game, std::uint8_t square, int who) {
    if (!is_square(square) || game->who_on[square] != 0 || game->count >= BOARD_LINES * BOARD_LINES) return 0;
    game->stones[game->count++] = game_stone{square, static_cast<std::uint8_t>(who)};
    game->who_on[square] = static_cast<std::uint8_t>(who);
    return 1;
}

int game_take_back(book_game* game, std::uint8_t square) {
    if (!is_square(square) || game->who_on[square] == 0) return 0;
    int k = 0;
    while (game->stones[k].square != square) ++k;
    std::memmove(&game->stones[k], &game->stones[k + 1], (game->count - k - 1) * sizeof game->stones[0]);
    --game->count;
    game->who_on[square] = 0;
    return 1;
}

int game_side_to_move(const book_game* game) { return game->count % 2 == 0 ? STONE_BLACK : STONE_WHITE; }

int game_colour(const book_game* game, int who) {
    int mover = game_side_to_move(game);
    return who == GAME_OWN ? mover : stone_other(mover);
}

int game_line(const book_game* game, std::uint8_t* line) {
    int next[3] = {0, 1, 2};   // by colour: the next place of its stones
    for (int k = 0; k < game->count; ++k) {
        int colour = game_colour(game, game->stones[k].who);
        if (next[colour] > game->count) return -1;
        line[next[colour]] = game->stones[k].square;
        next[colour] += 2;
    }
    // Every place up to count filled: black's run reached count + 1 or
    // count + 2 and white's the other.
    return next[STONE_BLACK] + next[STONE_WHITE] == 2 * game->count + 3 ? game->count : -1;
}

void game_board(const book_game* game, rules_board* board) {
    board_clear(board);
    for (int k = 0; k < game->count; ++k)
        board_place(board, game->stones[k].square, game_colour(game, game->stones[k].who));
}

int game_needs_board(const book_game* game) { return game->rule == RULE_RENJU && game_side_to_move(game) == STONE_BLACK; }

int game_move_legal(const book_game* game, rules_board* board, std::uint8_t square) {
    if (!is_square(square) || game->who_on[square] != 0) return 0;
    return !game_needs_board(game) || move_allowed(board, square, STONE_BLACK, game->rule);
}
