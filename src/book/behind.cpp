// The engine behind the book (behind.h).
#include "book/behind.h"

#include <cstdio>
#include <cstring>

#include "state/state.h"

static const char* behind_command = "";
static engine_settings given = {RULE_FREESTYLE, 0, 0, 0};
static int handle = -1;
static int open_refused = 0;       // the program could not be started; cleared by new settings
static engine_settings opened_with;
static char name[ENGINE_NAME_MAX + 1] = "";

void behind_set_command(const char* command) { behind_command = command != nullptr ? command : ""; }

static int same_settings(const engine_settings* a, const engine_settings* b) {
    return a->rule == b->rule && a->turn_ms == b->turn_ms && a->match_ms == b->match_ms && a->max_memory == b->max_memory;
}

void behind_set_settings(const engine_settings* settings) {
    if (same_settings(settings, &given)) return;
    given = *settings;
    open_refused = 0;
}

int behind_present() { return behind_command[0] != '\0'; }

const char* behind_name() { return name; }

void behind_close() {
    if (handle >= 0) engine_close(handle);
    handle = -1;
}

// The command's name until the engine has answered ABOUT.
static void take_name() { std::snprintf(name, sizeof name, "%s", engine_name(handle)); }

static int ready(char error[ENGINE_ERROR_MAX + 1]) {
    if (handle >= 0 && !same_settings(&opened_with, &given)) behind_close();
    if (handle >= 0) return 1;
    if (open_refused) {
        std::snprintf(error, ENGINE_ERROR_MAX + 1, "the engine could not be started");
        return 0;
    }
    // Not waited for here: the start counts against the question's time, so
    // an engine slow to load cannot take the manager's turn past its limit.
    handle = engine_start(behind_command, &given, error);
    if (handle < 0) {
        open_refused = 1;
        return 0;
    }
    opened_with = given;
    take_name();
    return 1;
}

// The answer, waited for at most wait_ms (past it the question is
// cancelled, so that the manager's limit holds whatever the engine does),
// or with no wait_ms as long as the client gives the engine.
static int answer_by(int wait_ms, engine_answer* answer) {
    if (wait_ms <= 0) {
        int status;
        while ((status = engine_poll(handle, 1000, answer)) == ENGINE_WAITING) {}
        return status;
    }
    int status = engine_poll(handle, wait_ms, answer);
    if (status == ENGINE_WAITING) {
        engine_cancel(handle);
        std::snprintf(answer->error, sizeof answer->error, "no answer within %d ms", wait_ms);
        status = ENGINE_FAILED;
    }
    return status;
}

int behind_move(const book_game* game, int wait_ms, std::uint8_t* square, char error[ENGINE_ERROR_MAX + 1],
                char messages[ENGINE_TEXT_MAX + 1]) {
    error[0] = '\0';
    messages[0] = '\0';
    std::uint8_t line[MAX_LINE + 1];
    int length = game_line(game, line);
    if (length < 0) {
        std::snprintf(error, ENGINE_ERROR_MAX + 1, "the stones of the sides cannot have come in turn");
        return 0;
    }
    if (!behind_present() || !ready(error)) return 0;
    static engine_answer answer;
    answer.messages[0] = '\0';
    int status = engine_ask(handle, line + 1, length) ? answer_by(wait_ms, &answer) : engine_poll(handle, 0, &answer);
    take_name();
    std::snprintf(messages, ENGINE_TEXT_MAX + 1, "%s", answer.messages);
    if (status != ENGINE_OK) {
        std::snprintf(error, ENGINE_ERROR_MAX + 1, "%s", answer.error);
        return 0;
    }
    rules_board board;
    game_board(game, &board);
    if (!game_move_legal(game, &board, answer.square)) {
        std::snprintf(error, ENGINE_ERROR_MAX + 1, "the engine's move is not legal here");
        return 0;
    }
    *square = answer.square;
    return 1;
}
