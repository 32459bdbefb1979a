// The engine in the window. One engine runs at a time, started by the first
// A and kept for the next questions, from library to library; it is started
// afresh when the user's rule changed since (the rule goes to it only at its
// start). While it thinks the program polls it and the keyboard in turn, so
// the window is drawn, resized and put in full screen as ever.
#include "app/engine_command.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/comment_edit.h"
#include "app/rule_window.h"
#include "comments/store.h"
#include "engine/engine.h"
#include "library/line.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "rules/rules.h"
#include "screen/pane.h"
#include "screen/panel.h"
#include "screen/rows.h"
#include "screen/tree_reports.h"
#include "state/state.h"

const char* engine_option_command = nullptr;
int engine_option_ms = 0;

static char engine_command[ENGINE_COMMAND_MAX + 1];
static int engine_turn_ms = ENGINE_TIME_DEFAULT;
static int engine = -1;            // the client's handle, -1 while none runs
static int engine_rule = -1;       // the rule it was started with
static char shown_name[ENGINE_NAME_MAX + 1];

// The panel's columns from COL_PANEL to the screen's edge.
constexpr int PANEL_COLUMNS = 31;
// How long one look at the engine waits before the keyboard is looked at.
constexpr int POLL_MS = 20;

// ---------------------------------------------------------------------------
// Which engine

static void stop_engine() {
    if (engine >= 0) engine_close(engine);
    engine = -1;
}

void engine_window_use(const char* command, int turn_ms) {
    if (turn_ms <= 0) turn_ms = ENGINE_TIME_DEFAULT;
    if (std::strcmp(command, engine_command) == 0 && turn_ms == engine_turn_ms) return;
    stop_engine();
    std::snprintf(engine_command, sizeof engine_command, "%s", command);
    engine_turn_ms = turn_ms;
}

int engine_window_named() { return engine_command[0] != '\0'; }

void engine_window_note_unnamed() {
    set_pane_note("No engine: start tovrek with --engine COMMAND (it is remembered) to ask one with A");
}

void engine_window_close() { stop_engine(); }

// Text from the engine as the screen and the comments can show it: printable
// ASCII, anything else a '?' (a tab a blank).
static void shown_text(const char* text, char* out, std::size_t size) {
    std::size_t k = 0;
    for (; text[k] != '\0' && k + 1 < size; ++k) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        out[k] = c == '\t' ? ' ' : (c < 32 || c > 126) ? '?' : static_cast<char>(c);
    }
    out[k] = '\0';
}

static void show_message_row(int row, const char* text);

// The engine's name as the screen shows it: the command's until the engine
// has answered ABOUT, which it does while the window waits for it.
static void take_engine_name() { shown_text(engine_name(engine), shown_name, sizeof shown_name); }

// Starts the engine unless it runs under the window's rule already; 0 with
// the client's reason in error when the program cannot be started at all.
// The start is not waited for here: the question waits for it, with the
// window live, and a fault of the start is the question's answer.
static int engine_ready(char error[ENGINE_ERROR_MAX + 1]) {
    if (engine >= 0 && engine_rule == game_rule) return 1;
    stop_engine();
    const engine_settings settings{game_rule, engine_turn_ms, 0, 0};
    engine = engine_start(engine_command, &settings, error);
    if (engine < 0) return 0;
    engine_rule = game_rule;
    take_engine_name();
    return 1;
}

// ---------------------------------------------------------------------------
// What the screen and the pane say

// A line of the message rows, cut to the panel.
static void show_message_row(int row, const char* text) {
    show_at(row, COL_PANEL, "%.*s", PANEL_COLUMNS, text);
}

// The client's message of a fault, whole in the pane and on the screen
// over message rows 1 and 3, broken at the last blank that fits the panel.
static void say_fault(const char* text) {
    char shown[ENGINE_ERROR_MAX + 1];
    shown_text(text, shown, sizeof shown);
    set_pane_note(shown);
    const int cut = text_break(shown, PANEL_COLUMNS);
    show_at(ROW_MESSAGE_1, COL_PANEL, "%.*s", cut, shown);
    const char* rest = shown + cut;
    while (*rest == ' ') ++rest;
    show_message_row(ROW_MESSAGE_3, rest);
}

static void say_in_both(const char* text) {
    show_message_row(ROW_MESSAGE_1, text);
    set_pane_note(text);
}

// The pane while the engine thinks, with the seconds it has had.
static void show_thinking(long seconds) {
    char note[PANE_NOTE_MAX + 1];
    std::snprintf(note, sizeof note, "Engine %s thinking (%ld s): any key cancels", shown_name, seconds);
    set_pane_note(note);
    draw_pane();
    video_present();
}

// The last two of the MESSAGE lines (joined by '\n'), each cleaned and cut
// to the pane's width; "" for those that are not there.
static void last_messages(const char* messages, char* before_last, char* last) {
    before_last[0] = last[0] = '\0';
    const char* lines[2] = {nullptr, nullptr};   // the starts of the last two
    std::size_t lengths[2] = {0, 0};
    for (const char* at = messages; *at != '\0';) {
        const char* end = std::strchr(at, '\n');
        std::size_t length = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (length > 0) {
            lines[0] = lines[1];
            lengths[0] = lengths[1];
            lines[1] = at;
            lengths[1] = length;
        }
        at += length + (end != nullptr ? 1 : 0);
    }
    char line[PANE_COLUMNS + 1];
    char* out[2] = {before_last, last};
    for (int k = 0; k < 2; ++k) {
        if (lines[k] == nullptr) continue;
        std::size_t length = lengths[k] < PANE_COLUMNS ? lengths[k] : PANE_COLUMNS;
        std::memcpy(line, lines[k], length);
        line[length] = '\0';
        shown_text(line, out[k], PANE_COLUMNS + 1);
    }
}

// The answer on message row 1 ("Engine NAME: i10") and in the pane with
// the engine's last two MESSAGE lines, often an evaluation and a principal
// line: the earlier behind the move, the last on the pane's next line, whole
// where the note has room for both.
static char answer_note[PANE_NOTE_MAX + 1];

static void say_answer(const engine_answer* answer) {
    char square[4];
    square_name(answer->square, square);
    char head[ENGINE_NAME_MAX + 32];
    std::snprintf(head, sizeof head, "Engine %s: %s", shown_name, square);
    show_message_row(ROW_MESSAGE_1, head);
    char before_last[PANE_COLUMNS + 1], last[PANE_COLUMNS + 1];
    last_messages(answer->messages, before_last, last);
    const int room = PANE_NOTE_MAX - (last[0] ? 1 + static_cast<int>(std::strlen(last)) : 0);
    const int first = room < PANE_COLUMNS ? room : PANE_COLUMNS;
    char first_line[2 * PANE_COLUMNS + 3];
    std::snprintf(first_line, sizeof first_line, "%s%s%s", head, before_last[0] ? "  " : "", before_last);
    std::snprintf(answer_note, sizeof answer_note, "%.*s%s%s", first, first_line, last[0] ? "\n" : "", last);
    set_pane_note(answer_note);
}

// ---------------------------------------------------------------------------
// The position asked

static std::uint8_t asked_line[MAX_LINE];
static int asked_length = 0;

static void take_line(std::uint8_t* squares, int* length) {
    for (int k = 1; k <= move_count; ++k) squares[k - 1] = lib_pool[move_path[k]].pos;
    *length = move_count;
}

// 1 when a five of either side stands on the board, as the window's rule
// counts one (freestyle's when no rule is chosen).
static int five_on_board(const rules_board* board) {
    const int rule = game_rule == RULE_NONE ? RULE_FREESTYLE : game_rule;
    for (int k = 1; k <= move_count; ++k) {
        const std::uint8_t square = lib_pool[move_path[k]].pos;
        const int side = board->stone[square];
        int runs[LINE_DIRECTIONS];
        runs_through(board, square, side, runs);
        for (int d = 0; d < LINE_DIRECTIONS; ++d) {
            if (runs[d] == 5 || (runs[d] > 5 && !five_means_exactly(rule, side))) return 1;
        }
    }
    return 0;
}

// The current line when there is a move to ask for; else 0, having said why.
static int position_to_ask() {
    static rules_board board;
    std::uint8_t last = 0;
    if (!line_board(&board, &last)) {
        say_in_both("Engine: a point twice on this line");
        return 0;
    }
    if (five_on_board(&board)) {
        say_in_both("Engine: a five is on the board");
        return 0;
    }
    if (move_count >= BOARD_LINES * BOARD_LINES) {
        say_in_both("Engine: the board is full");
        return 0;
    }
    take_line(asked_line, &asked_length);
    return 1;
}

// ---------------------------------------------------------------------------
// The question

constexpr int WAIT_ANSWERED = 0;
constexpr int WAIT_CANCELLED = 1;
constexpr int WAIT_QUIT = 2;

// The key that cancels is read and dropped, an extended key's second half
// with it; closing the window is a quit request kept for the command loop.
static int drop_key() {
    int code = kbd_getch();
    if (code == KEY_EXTENDED) code = kbd_getch();
    return code == KEY_QUIT_REQUEST ? WAIT_QUIT : WAIT_CANCELLED;
}

static int wait_for_answer(engine_answer* answer) {
    const auto started = std::chrono::steady_clock::now();
    long shown_seconds = 0;
    show_thinking(0);
    for (;;) {
        int status = engine_poll(engine, POLL_MS, answer);
        take_engine_name();
        if (status != ENGINE_WAITING) return WAIT_ANSWERED;
        if (kbd_key_waiting()) return drop_key();
        const long seconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
        if (seconds != shown_seconds) {
            shown_seconds = seconds;
            show_thinking(seconds);
        }
    }
}

static int answer_stands = 0;
static std::uint8_t answer_square = 0;

int engine_window_command() {
    answer_stands = 0;
    if (!position_to_ask()) return 0;
    static char error[ENGINE_ERROR_MAX + 1];
    if (!engine_ready(error)) {
        say_fault(error);
        return 0;
    }
    char head[ENGINE_NAME_MAX + 32];
    std::snprintf(head, sizeof head, "Engine %s thinking", shown_name);
    show_message_row(ROW_MESSAGE_1, head);
    static engine_answer answer;
    engine_ask(engine, asked_line, asked_length);
    int waited = wait_for_answer(&answer);
    if (waited != WAIT_ANSWERED) {
        engine_cancel(engine);
        if (waited == WAIT_QUIT) return 1;
        std::snprintf(head, sizeof head, "Engine %s cancelled", shown_name);
        say_in_both(head);
        return 0;
    }
    if (answer.status != ENGINE_OK) {
        // The client starts an engine that crashed or lost its way again
        // at the next question.
        say_fault(answer.error);
        return 0;
    }
    say_answer(&answer);
    answer_square = answer.square;
    answer_stands = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Enter

static int answer_is_for_line() {
    if (!answer_stands || asked_length != move_count) return 0;
    for (int k = 1; k <= move_count; ++k) {
        if (lib_pool[move_path[k]].pos != asked_line[k - 1]) return 0;
    }
    return 1;
}

int engine_enter_adds(int is_enter) {
    if (!is_enter || !answer_is_for_line()) {
        answer_stands = 0;
        return 0;
    }
    if (update_mode) return 1;
    set_pane_note(answer_note);
    return 0;
}

// "engine NAME" on the new move, through the store as the comment editor
// stores a comment: the holes compacted first when the tail has no room.
static int comment_new_move(std::uint32_t node) {
    char text[COMMENT_MAX + 1];
    comment_len = static_cast<std::uint16_t>(engine_comment(shown_name, text, COMMENT_MAX));
    std::memcpy(&comment_buf[1], text, comment_len);
    recount_info_free();
    if (store_needs_compaction(comment_len)) {
        std::uint32_t offset = compact_comment_area(comment_len);
        if (offset != 0) lib_pool[node].info = offset;
    }
    int stored = store_comment(node, 1);
    recount_info_free();
    return stored;
}

void engine_add_command() {
    if (!answer_is_for_line()) return;
    answer_stands = 0;
    cursor_to_pos(answer_square);
    int result = place_command();
    show_move_report(result);
    char square[4];
    square_name(answer_square, square);
    char note[PANE_NOTE_MAX + 1];
    if (result == MOVE_POOL_FULL) std::snprintf(note, sizeof note, "Engine %s: %s not added, the library is full", shown_name, square);
    else if (result != MOVE_ADDED) std::snprintf(note, sizeof note, "Engine %s: %s played, the library has it", shown_name, square);
    else if (!comment_new_move(the_index)) std::snprintf(note, sizeof note, "Engine %s: %s added, no room for its comment", shown_name, square);
    else std::snprintf(note, sizeof note, "Engine %s: %s added", shown_name, square);
    set_pane_note(note);
}
