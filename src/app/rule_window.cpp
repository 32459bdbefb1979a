// The window's rule: the current line set on a rules board and its last
// move judged, each time a command has added a move to the line.
#include "app/rule_window.h"

#include <cstdio>

#include "state/state.h"

int window_rule = RULE_NONE;

void rule_cycle_command() {
    window_rule = (window_rule + 1) % RULE_COUNT;
    char note[32];
    std::snprintf(note, sizeof note, "Rule: %s", rule_name(window_rule));
    set_pane_note(note);
}

static const char* side_name(int stone) { return stone == STONE_BLACK ? "Black" : "White"; }

// The two ends of the row of the side's stones through square along d.
static void row_ends(const rules_board* board, std::uint8_t square, int d, char first[4], char last[4]) {
    int side = board->stone[square];
    int back = 0, on = 0;
    while (board_step(square, d, -(back + 1)) != 0 && board->stone[board_step(square, d, -(back + 1))] == side) ++back;
    while (board_step(square, d, on + 1) != 0 && board->stone[board_step(square, d, on + 1)] == side) ++on;
    std::uint8_t a = board_step(square, d, -back), b = board_step(square, d, on);
    // Left to right, or bottom to top on a column, as players read a row.
    if (square_column(a) > square_column(b) || (square_column(a) == square_column(b) && square_row(a) < square_row(b))) {
        std::uint8_t t = a;
        a = b;
        b = t;
    }
    square_name(a, first);
    square_name(b, last);
}

static void say_win(rules_board* board, std::uint8_t square, char* out) {
    int side = board->stone[square];
    int runs[LINE_DIRECTIONS];
    runs_through(board, square, side, runs);
    int exactly = five_means_exactly(window_rule, side);
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        if (runs[d] == 5) {
            char first[4], last[4];
            row_ends(board, square, d, first, last);
            std::snprintf(out, PANE_NOTE_MAX + 1, "%s wins: five %s\xE2\x80\x93%s", side_name(side), first, last);
            return;
        }
    }
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        if (!exactly && runs[d] > 5) {
            std::snprintf(out, PANE_NOTE_MAX + 1, "%s wins: overline", side_name(side));
            return;
        }
    }
}

void judge_line(char* out) {
    out[0] = '\0';
    if (window_rule == RULE_NONE || move_count < 1) return;
    rules_board board;
    board_clear(&board);
    std::uint8_t last = 0;
    for (int k = 1; k <= move_count; ++k) {
        last = lib_pool[move_path[k]].pos;
        // A square twice on the line (a damaged file's): no position to judge.
        if (!is_square(last) || board.stone[last] != STONE_NONE) return;
        board_place(&board, last, k % 2 == 1 ? STONE_BLACK : STONE_WHITE);
    }
    int mover = board.stone[last];
    int winner = winner_after(&board, last, window_rule);
    if (winner == STONE_NONE) return;
    if (winner == mover) {
        say_win(&board, last, out);
        return;
    }
    // Black's foul under renju: the move is judged on the board before it.
    board_take_back(&board, last);
    std::snprintf(out, PANE_NOTE_MAX + 1, "Forbidden for black: %s", foul_name(black_foul(&board, last)));
}

void announce_last_move() {
    char note[PANE_NOTE_MAX + 1];
    judge_line(note);
    if (note[0] != '\0') set_pane_note(note);
}
