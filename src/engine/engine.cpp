// The engine protocol's client: a slot per engine, each a small machine
// that is started (waiting for START's OK), thinking (waiting for the move)
// or answered. engine_poll moves it on with whatever lines have come, so
// the window can wait a little at a time and stay live; every wait ends at
// the engine's time limit, the turn time and a second.
//
// An engine that crashed, timed out, printed a line that is no answer or
// was cancelled is ended at once: its state is unknown and a late answer
// must not be taken for the next question's. The next question starts it
// again. One that answered ERROR or UNKNOWN, or a move that is refused, is
// still in step with us and is asked again as it is.
#include "engine/engine.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/process.h"
#include "rules/rules.h"
#include "state/geometry.h"

namespace {

constexpr int MARGIN_MS = 1000;          // past the turn time before an engine has failed
constexpr int START_MIN_MS = 5000;       // START's OK may take this long whatever the turn time (loading weights)
constexpr int CLOSE_GRACE_MS = 1000;     // after END, before the kill
constexpr int ABOUT_WAIT_MS = 1000;      // ABOUT is answered at once or not at all (a late name is still taken)
constexpr int CRASH_REAP_MS = 200;       // for a child whose output ended to end too
constexpr std::size_t MESSAGE_MAX = 70;  // a status row's room
constexpr int MESSAGE_ROOM = 400;        // a message as it is made, before it is cut
constexpr int NAME_SHOWN = 20;           // of the name in a message, to keep it on one status row
constexpr int LINE_MAX = 1024;
constexpr int COMMAND_MAX = 4096;
constexpr int MOVES_MAX = BOARD_LINES * BOARD_LINES;

constexpr int PHASE_IDLE = 0;
constexpr int PHASE_STARTING = 1;
constexpr int PHASE_THINKING = 2;
constexpr int PHASE_ANSWERED = 3;
constexpr int PHASE_ABOUT = 4;      // START's OK came; ABOUT's answer is awaited, once a run

struct engine_slot {
    int used;
    int process;                 // -1 while not running
    char command[COMMAND_MAX];
    engine_settings settings;
    char name[ENGINE_NAME_MAX + 1];
    int phase;
    int about_asked;             // ABOUT went out (its answer or its time came): never again
    long long asked_at;
    long long deadline;          // of the line awaited
    std::uint8_t moves[MOVES_MAX];
    int count;
    engine_answer answer;        // being filled; final in PHASE_ANSWERED
};

engine_slot slots[PROC_MAX];
std::mutex slots_lock;

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int limit_ms(const engine_slot* s) { return (s->settings.turn_ms > 0 ? s->settings.turn_ms : 0) + MARGIN_MS; }

int start_limit_ms(const engine_slot* s) {
    int turn = s->settings.turn_ms > START_MIN_MS ? s->settings.turn_ms : START_MIN_MS;
    return turn + MARGIN_MS;
}

engine_slot* slot_of(int handle) {
    if (handle < 0 || handle >= PROC_MAX || !slots[handle].used) return nullptr;
    return &slots[handle];
}

// Text from an engine made fit to show: control and non-ASCII bytes become
// '?', and it is cut to size - 1 characters.
void copy_printable(char* out, std::size_t size, const char* text) {
    std::size_t k = 0;
    for (; text[k] != '\0' && k + 1 < size; ++k) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        out[k] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    out[k] = '\0';
}

// The name as a message shows it.
const char* shown_name(const engine_slot* s) {
    static thread_local char shown[NAME_SHOWN + 1];
    std::snprintf(shown, sizeof shown, "%.20s", s->name);
    return shown;
}

// The name made of the command: its program's file name without "pbrain-"
// and without an extension.
void name_from_command(engine_slot* s) {
    char program[COMMAND_MAX];
    if (!proc_program_name(s->command, program, sizeof program)) program[0] = '\0';
    char* name = program;
    if (std::strncmp(name, "pbrain-", 7) == 0 && name[7] != '\0') name += 7;
    char* dot = std::strrchr(name, '.');
    if (dot != nullptr && dot != name) *dot = '\0';
    copy_printable(s->name, sizeof s->name, name);
}

// ABOUT's answer: name="..." somewhere in the line.
void name_from_about(engine_slot* s, const char* line) {
    const char* start = std::strstr(line, "name=\"");
    if (start == nullptr) return;
    start += 6;
    const char* end = std::strchr(start, '"');
    if (end == nullptr || end == start) return;
    char name[ENGINE_NAME_MAX + 1];
    std::size_t length = static_cast<std::size_t>(end - start);
    if (length > ENGINE_NAME_MAX) length = ENGINE_NAME_MAX;
    std::memcpy(name, start, length);
    name[length] = '\0';
    copy_printable(s->name, sizeof s->name, name);
}

// The turn time as a user reads it: "5 s", "1.5 s", "300 ms".
void time_text(int ms, char out[24]) {
    if (ms < 1000) std::snprintf(out, 24, "%d ms", ms);
    else if (ms % 1000 == 0) std::snprintf(out, 24, "%d s", ms / 1000);
    else std::snprintf(out, 24, "%.1f s", ms / 1000.0);
}

// A line of the engine quoted in a message of at most 70 characters.
void quote_line(const engine_slot* s, const char* before, const char* line, char* out, std::size_t size) {
    char printable[LINE_MAX];
    copy_printable(printable, sizeof printable, line);
    int fixed = std::snprintf(nullptr, 0, "Engine %s %s \"\"", shown_name(s), before);
    int room = static_cast<int>(MESSAGE_MAX) - fixed;
    if (room < 8) room = 8;
    if (static_cast<int>(std::strlen(printable)) > room) std::snprintf(printable + room - 3, 4, "...");
    std::snprintf(out, size, "Engine %s %s \"%s\"", shown_name(s), before, printable);
}

// The rule's number on the wire: bit 1 exact five, bit 4 renju. Without a
// rule the engine plays freestyle, the nearest it knows.
int wire_rule(int rule) {
    if (rule == RULE_STANDARD) return 1;
    if (rule == RULE_RENJU) return 4;
    return 0;
}

void send_info(const engine_slot* s) {
    char line[64];
    const engine_settings& e = s->settings;
    std::snprintf(line, sizeof line, "INFO timeout_turn %d", e.turn_ms);
    proc_write_line(s->process, line);
    std::snprintf(line, sizeof line, "INFO timeout_match %d", e.match_ms);
    proc_write_line(s->process, line);
    if (e.match_ms > 0) {
        std::snprintf(line, sizeof line, "INFO time_left %d", e.match_ms);
        proc_write_line(s->process, line);
    }
    std::snprintf(line, sizeof line, "INFO max_memory %d", e.max_memory);
    proc_write_line(s->process, line);
    proc_write_line(s->process, "INFO game_type 1");
    std::snprintf(line, sizeof line, "INFO rule %d", wire_rule(e.rule));
    proc_write_line(s->process, line);
}

// The position as BOARD: own stones (the side to move's) 1, the others' 2;
// in one write, so the engine wakes once for it.
void send_board(const engine_slot* s) {
    char text[16 + MOVES_MAX * 10];
    int length = std::snprintf(text, sizeof text, "BOARD\n");
    int mover = s->count % 2;
    for (int k = 0; k < s->count; ++k) {
        std::uint8_t square = s->moves[k];
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%d,%d,%d\n", square_column(square) - 1,
                                square_row(square) - 1, k % 2 == mover ? 1 : 2);
    }
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "DONE");
    proc_write_line(s->process, text);
}

// Ends the engine's process at once: its state is not to be trusted.
void drop_process(engine_slot* s, int grace_ms) {
    if (s->process >= 0) proc_stop(s->process, grace_ms);
    s->process = -1;
}

void finish(engine_slot* s, int status) {
    s->answer.status = status;
    s->answer.elapsed_ms = static_cast<int>(now_ms() - s->asked_at);
    s->phase = PHASE_ANSWERED;
}

// The answer failed with text, cut to the 70 characters of a status row.
void fail(engine_slot* s, const char* text) {
    char* error = s->answer.error;
    std::snprintf(error, sizeof s->answer.error, "%.200s", text);
    if (std::strlen(error) > MESSAGE_MAX) std::snprintf(error + MESSAGE_MAX - 3, 4, "...");
    finish(s, ENGINE_FAILED);
}

// The child's output ended: it crashed or quit.
void fail_ended(engine_slot* s, const char* when) {
    int status = s->process >= 0 ? proc_stop(s->process, CRASH_REAP_MS) : -1;
    s->process = -1;
    char text[MESSAGE_ROOM];
    if (status == -1) std::snprintf(text, sizeof text, "Engine %s crashed%s", shown_name(s), when);
    else std::snprintf(text, sizeof text, "Engine %s quit%s (exit status %d)", shown_name(s), when, status);
    fail(s, text);
}

// Starts the process and sends START 15; 0 with the answer failed.
int launch(engine_slot* s) {
    s->process = proc_start(s->command);
    if (s->process < 0) {
        char text[MESSAGE_ROOM];
        std::snprintf(text, sizeof text, "Cannot start engine: %s", proc_error());
        fail(s, text);
        return 0;
    }
    proc_write_line(s->process, "START 15");
    s->phase = PHASE_STARTING;
    s->deadline = now_ms() + start_limit_ms(s);
    return 1;
}

void keep_message(engine_slot* s, const char* text) {
    while (*text == ' ') ++text;
    if (*text == '\0') return;
    char* messages = s->answer.messages;
    std::size_t used = std::strlen(messages);
    if (used > 0 && used < ENGINE_TEXT_MAX) messages[used++] = '\n';
    if (used < ENGINE_TEXT_MAX) copy_printable(messages + used, ENGINE_TEXT_MAX + 1 - used, text);
    else messages[ENGINE_TEXT_MAX] = '\0';
}

// "x,y" with both numbers written out: 1 and the numbers (any size), else 0.
int parse_move(const char* line, long* x, long* y) {
    char rest = 0;
    return std::sscanf(line, " %ld , %ld %c", x, y, &rest) == 2 && std::strchr(line, ',') != nullptr;
}

void judge_move(engine_slot* s, long x, long y, const char* line) {
    char text[MESSAGE_ROOM];
    if (x < 0 || x >= BOARD_LINES || y < 0 || y >= BOARD_LINES) {
        char shown[24];
        copy_printable(shown, sizeof shown, line);
        std::snprintf(text, sizeof text, "Engine %s played %s, off the board", shown_name(s), shown);
        return fail(s, text);
    }
    std::uint8_t square = square_at(static_cast<int>(x) + 1, static_cast<int>(y) + 1);
    char name[4];
    square_name(square, name);
    rules_board board;
    board_clear(&board);
    for (int k = 0; k < s->count; ++k) board_place(&board, s->moves[k], k % 2 == 0 ? STONE_BLACK : STONE_WHITE);
    if (board.stone[square] != STONE_NONE) {
        std::snprintf(text, sizeof text, "Engine %s played %s, which is taken", shown_name(s), name);
        return fail(s, text);
    }
    if (s->settings.rule == RULE_RENJU && s->count % 2 == 0) {
        int foul = black_foul(&board, square);
        if (foul != FOUL_NONE) {
            std::snprintf(text, sizeof text, "Engine %s played %s, a forbidden %s", shown_name(s), name, foul_name(foul));
            return fail(s, text);
        }
    }
    s->answer.square = square;
    finish(s, ENGINE_OK);
}

// The engine is ready: the question waiting, if any, goes out.
void ask_when_ready(engine_slot* s) {
    if (s->count < 0) {   // the engine's start: no question yet
        s->phase = PHASE_IDLE;
        return;
    }
    s->phase = PHASE_THINKING;
    s->deadline = now_ms() + limit_ms(s);
    send_board(s);
}

// A line while START's OK is awaited.
void starting_line(engine_slot* s, const char* line) {
    char text[MESSAGE_ROOM];
    if (std::strcmp(line, "OK") == 0) {
        send_info(s);
        if (!s->about_asked) {
            s->about_asked = 1;
            proc_write_line(s->process, "ABOUT");
            s->phase = PHASE_ABOUT;
            s->deadline = now_ms() + ABOUT_WAIT_MS;
            return;
        }
        ask_when_ready(s);
    } else if (std::strncmp(line, "ERROR", 5) == 0) {
        const char* reason = line[5] == ' ' ? line + 6 : line + 5;
        char printable[ENGINE_ERROR_MAX + 1];
        copy_printable(printable, sizeof printable, reason);
        std::snprintf(text, sizeof text, "Engine %s refused to start: %s", shown_name(s), printable);
        drop_process(s, 0);
        fail(s, text);
    } else if (std::strncmp(line, "MESSAGE", 7) != 0 && std::strncmp(line, "DEBUG", 5) != 0 && line[0] != '\0') {
        quote_line(s, "answered START with", line, text, sizeof text);
        drop_process(s, 0);
        fail(s, text);
    }
}

// A line while the move is awaited.
void thinking_line(engine_slot* s, const char* line) {
    char text[MESSAGE_ROOM];
    long x = 0, y = 0;
    if (std::strncmp(line, "MESSAGE", 7) == 0 && (line[7] == ' ' || line[7] == '\0')) {
        keep_message(s, line + 7);
    } else if (std::strncmp(line, "DEBUG", 5) == 0 || line[0] == '\0' || std::strcmp(line, "OK") == 0) {
        // for the engine's author, or a stray OK: nothing for the user
    } else if (std::strstr(line, "name=\"") != nullptr) {
        name_from_about(s, line);   // ABOUT answered late
    } else if (std::strncmp(line, "ERROR", 5) == 0 || std::strncmp(line, "UNKNOWN", 7) == 0) {
        int error = line[0] == 'E';
        const char* reason = line + (error ? 5 : 7);
        while (*reason == ' ') ++reason;
        char printable[ENGINE_ERROR_MAX + 1];
        copy_printable(printable, sizeof printable, reason);
        if (error) std::snprintf(text, sizeof text, "Engine %s failed: %s", shown_name(s), printable[0] ? printable : "an error");
        else std::snprintf(text, sizeof text, "Engine %s did not understand the position%s%s", shown_name(s), printable[0] ? ": " : "", printable);
        fail(s, text);
    } else if (parse_move(line, &x, &y)) {
        judge_move(s, x, y, line);
    } else {
        quote_line(s, "answered", line, text, sizeof text);
        drop_process(s, 0);
        fail(s, text);
    }
}

// Reads and acts on lines until the question is answered, its time is out
// or wait_ms has passed.
void advance(engine_slot* s, int wait_ms) {
    long long wait_end = now_ms() + (wait_ms > 0 ? wait_ms : 0);
    char line[LINE_MAX];
    while (s->phase == PHASE_STARTING || s->phase == PHASE_ABOUT || s->phase == PHASE_THINKING) {
        long long now = now_ms();
        long long until = wait_end < s->deadline ? wait_end : s->deadline;
        int got = proc_read_line(s->process, line, sizeof line, until > now ? static_cast<int>(until - now) : 0);
        if (got == PROC_LINE) {
            // Trailing blanks some engines leave ("OK ") are no part of the answer.
            std::size_t length = std::strlen(line);
            while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t')) line[--length] = '\0';
            if (s->phase == PHASE_STARTING) starting_line(s, line);
            else if (s->phase == PHASE_ABOUT) {   // one line, a name or not
                name_from_about(s, line);
                ask_when_ready(s);
            }
            else thinking_line(s, line);
        } else if (got == PROC_ENDED) {
            fail_ended(s, s->phase == PHASE_THINKING ? "" : " at start");
        } else if (s->phase == PHASE_ABOUT && now_ms() >= s->deadline) {
            ask_when_ready(s);   // the name is a courtesy it may not know
        } else if (now_ms() >= s->deadline) {
            char text[MESSAGE_ROOM], shown[24];
            int starting = s->phase == PHASE_STARTING;
            time_text(starting ? start_limit_ms(s) : s->settings.turn_ms > 0 ? s->settings.turn_ms : limit_ms(s), shown);
            std::snprintf(text, sizeof text, "Engine %s did not %s in %s", shown_name(s), starting ? "start" : "answer", shown);
            drop_process(s, 0);
            fail(s, text);
        } else if (now_ms() >= wait_end) {
            return;
        }
    }
}

void clear_answer(engine_slot* s) {
    s->answer.status = ENGINE_WAITING;
    s->answer.square = 0;
    s->answer.elapsed_ms = 0;
    s->answer.messages[0] = '\0';
    s->answer.error[0] = '\0';
}

int take_slot() {
    std::lock_guard<std::mutex> hold(slots_lock);
    for (int k = 0; k < PROC_MAX; ++k) {
        if (!slots[k].used) {
            slots[k].used = 1;
            return k;
        }
    }
    return -1;
}

void give_back_slot(engine_slot* s) {
    std::lock_guard<std::mutex> hold(slots_lock);
    s->used = 0;
}

// A position the engine can be asked: squares, none twice.
int valid_position(const std::uint8_t* moves, int count) {
    if (count < 0 || count >= MOVES_MAX) return 0;
    std::uint8_t seen[256] = {};
    for (int k = 0; k < count; ++k) {
        if (!is_square(moves[k]) || seen[moves[k]]) return 0;
        seen[moves[k]] = 1;
    }
    return 1;
}

}  // namespace

int engine_start(const char* command, const engine_settings* settings, char error[ENGINE_ERROR_MAX + 1]) {
    error[0] = '\0';
    int handle = take_slot();
    if (handle < 0) {
        std::snprintf(error, ENGINE_ERROR_MAX + 1, "Cannot start engine: %d are running already", PROC_MAX);
        return -1;
    }
    engine_slot* s = &slots[handle];
    std::snprintf(s->command, sizeof s->command, "%s", command);
    s->settings = *settings;
    s->process = -1;
    s->about_asked = 0;
    s->count = -1;   // no question: START's OK sends no BOARD
    clear_answer(s);
    name_from_command(s);
    s->asked_at = now_ms();
    if (launch(s)) return handle;
    std::snprintf(error, ENGINE_ERROR_MAX + 1, "%s", s->answer.error);
    give_back_slot(s);
    return -1;
}

int engine_open(const char* command, const engine_settings* settings, char error[ENGINE_ERROR_MAX + 1]) {
    int handle = engine_start(command, settings, error);
    if (handle < 0) return -1;
    engine_slot* s = &slots[handle];
    advance(s, start_limit_ms(s) + ABOUT_WAIT_MS);
    if (s->phase == PHASE_IDLE) return handle;
    std::snprintf(error, ENGINE_ERROR_MAX + 1, "%s", s->answer.error);
    drop_process(s, 0);
    give_back_slot(s);
    return -1;
}

const char* engine_name(int handle) {
    engine_slot* s = slot_of(handle);
    return s ? s->name : "";
}

int engine_ask(int handle, const std::uint8_t* moves, int count) {
    engine_slot* s = slot_of(handle);
    if (s == nullptr) return 0;
    // Asked while it starts with no question yet: the question waits for
    // its OK (and ABOUT's answer) and goes out then.
    int starting = (s->phase == PHASE_STARTING || s->phase == PHASE_ABOUT) && s->count < 0;
    if (!starting && (s->phase == PHASE_STARTING || s->phase == PHASE_ABOUT || s->phase == PHASE_THINKING))
        drop_process(s, 0);   // a question still open
    clear_answer(s);
    s->asked_at = now_ms();
    if (!valid_position(moves, count)) {
        if (starting) drop_process(s, 0);   // its start is not to be waited for now
        fail(s, "The position cannot be asked: a stone twice or off the board");
        return 0;
    }
    if (count > 0) std::memcpy(s->moves, moves, static_cast<std::size_t>(count));
    s->count = count;
    if (starting) return 1;
    if (s->process < 0) return launch(s);
    send_board(s);
    s->phase = PHASE_THINKING;
    s->deadline = now_ms() + limit_ms(s);
    return 1;
}

int engine_poll(int handle, int wait_ms, engine_answer* answer) {
    engine_slot* s = slot_of(handle);
    if (s == nullptr) {
        *answer = engine_answer{};
        answer->status = ENGINE_FAILED;
        std::snprintf(answer->error, sizeof answer->error, "No engine is open");
        return ENGINE_FAILED;
    }
    advance(s, wait_ms);
    if (s->phase == PHASE_IDLE) {
        clear_answer(s);
        fail(s, "The engine was asked nothing");
    }
    if (s->phase != PHASE_ANSWERED) return ENGINE_WAITING;
    *answer = s->answer;
    return answer->status;
}

int engine_move(int handle, const std::uint8_t* moves, int count, engine_answer* answer) {
    engine_ask(handle, moves, count);
    int status;
    while ((status = engine_poll(handle, 1000, answer)) == ENGINE_WAITING) {
    }
    return status;
}

void engine_cancel(int handle) {
    engine_slot* s = slot_of(handle);
    if (s == nullptr || (s->phase != PHASE_STARTING && s->phase != PHASE_ABOUT && s->phase != PHASE_THINKING)) return;
    drop_process(s, 0);
    char text[MESSAGE_ROOM];
    std::snprintf(text, sizeof text, "Engine %s was stopped", shown_name(s));
    std::snprintf(s->answer.error, sizeof s->answer.error, "%.200s", text);
    finish(s, ENGINE_CANCELLED);
}

void engine_close(int handle) {
    engine_slot* s = slot_of(handle);
    if (s == nullptr) return;
    if (s->process >= 0) {
        proc_write_line(s->process, "END");
        drop_process(s, CLOSE_GRACE_MS);
    }
    s->phase = PHASE_IDLE;
    give_back_slot(s);
}

int engine_comment(const char* name, char* out, int max) {
    int length = std::snprintf(out, static_cast<std::size_t>(max) + 1, "engine %s", name);
    if (length > max) length = max;
    for (int k = 7; k < length; ++k) {
        char& c = out[k];
        if (c < 0x20 || c >= 0x7f) c = '?';
        else if (c == '{' || c == '[') c = '(';
        else if (c == '}' || c == ']') c = ')';
        else if (c == '|' || c == '\\') c = '/';
    }
    return length;
}
