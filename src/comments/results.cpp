// Game results read back from comments, and counted below a move.
#include "comments/results.h"

#include "state/ascii.h"
#include "state/state.h"
#include "library/pool.h"

// The result word at the start of a stored comment of length bytes: "B+",
// "W+", "Draw" or "?", alone or followed by a space. The stored form keeps
// ASCII as it is, with the end mark on the last byte.
static int result_word(const std::uint8_t* text) {
    static const struct {
        const char* word;
        int result;
    } words[] = {{"B+", RESULT_BLACK}, {"W+", RESULT_WHITE}, {"Draw", RESULT_DRAW}, {"?", RESULT_UNKNOWN}};
    for (const auto& w : words) {
        int k = 0;
        int last = 0;
        for (; w.word[k] != '\0'; ++k) {
            if ((text[k] & 0x7F) != static_cast<std::uint8_t>(w.word[k])) break;
            last = text[k] & 0x80;
            if (last && w.word[k + 1] != '\0') break;
        }
        if (w.word[k] != '\0') continue;
        if (last || text[k] == ' ' || text[k] == (' ' | 0x80)) return w.result;
    }
    return RESULT_NONE;
}

int comment_result(std::uint32_t node) {
    std::uint32_t offset = lib_pool[node].info;
    if (offset == 0) return RESULT_NONE;
    return result_word(info_area + offset);
}

static int same_words(const char* a, std::size_t length, const char* wanted, std::size_t wanted_length) {
    if (length != wanted_length) return 0;
    for (std::size_t k = 0; k < length; ++k)
        if (ascii_lower(a[k]) != ascii_lower(wanted[k])) return 0;
    return 1;
}

int names_player(const char* name, std::size_t length, const char* wanted) {
    std::size_t wanted_length = 0;
    while (wanted[wanted_length] != '\0') ++wanted_length;
    if (wanted_length == 0) return 0;
    if (same_words(name, length, wanted, wanted_length)) return 1;
    std::size_t at = 0;
    while (at < length) {
        std::size_t end = at;
        while (end < length && name[end] != ' ') ++end;
        if (same_words(name + at, end - at, wanted, wanted_length)) return 1;
        at = end + 1;
    }
    return 0;
}

static void count_game(std::uint32_t node, int result, result_keep keep, result_tally* tally) {
    if (keep != nullptr && !keep(node, result)) return;
    tally->games++;
    if (result == RESULT_BLACK) tally->black++;
    else if (result == RESULT_WHITE) tally->white++;
    else if (result == RESULT_DRAW) tally->draws++;
}

static void visit(std::uint32_t node, result_keep keep, result_tally* tally) {
    int result = lib_pool[node].info != 0 ? comment_result(node) : RESULT_NONE;
    if (result != RESULT_NONE) count_game(node, result, keep, tally);
    else if (lib_pool[node].child == 0) count_game(node, RESULT_UNKNOWN, keep, tally);
}

// node itself, then every move below it in the pool's pre-order walk.
void tally_games(std::uint32_t node, result_keep keep, result_tally* tally) {
    visit(node, keep, tally);
    int depth = 0;
    for (std::uint32_t cur = lib_pool[node].child; cur != 0; cur = preorder_next(cur, &depth))
        visit(cur, keep, tally);
}
