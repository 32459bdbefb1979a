// Game results kept as comments: the comment a game record's result becomes
// ("B+ anna - bert", "W+ ...", "Draw ...", "? ...", the players after the
// result) read back, and the games and results counted below a move. A game
// ends at a move whose comment is a result, or at a move with no reply; the
// latter without a result is a game whose result is unknown.
#pragma once
#include <cstddef>
#include <cstdint>

enum game_result {
    RESULT_NONE = -1,    // the comment is no result
    RESULT_UNKNOWN = 0,  // "?": a game whose result the record did not give
    RESULT_BLACK = 1,
    RESULT_WHITE = 2,
    RESULT_DRAW = 3,
};

// The result node's comment records; RESULT_NONE without one. Read in the
// comment area itself: comment_buf is left alone.
int comment_result(std::uint32_t node);

struct result_tally {
    std::uint64_t games;
    std::uint64_t black;    // black won
    std::uint64_t white;
    std::uint64_t draws;
};

// Which games count: called for each game's last move with its result
// (RESULT_UNKNOWN for a move with no reply and no result); 1 counts it. A
// null keep counts every game.
typedef int (*result_keep)(std::uint32_t node, int result);

// 1 when a player's name (length bytes) is the wanted one: the whole name
// or one of its blank-separated words, the case of ASCII letters aside
// ("berg" is "Anna Berg").
int names_player(const char* name, std::size_t length, const char* wanted);

// Adds the games through node (those ending at it or below it) to *tally.
void tally_games(std::uint32_t node, result_keep keep, result_tally* tally);
