// The engine protocol from the manager's side: a five-in-a-row engine is a
// program that reads one command a line and answers on its output. The
// client starts it, "START 15", the INFO lines of the rule and the time,
// a position as BOARD ... DONE, reads its move and its MESSAGE lines, and
// "END" at the close. Every fault of the engine (missing, ERROR, silence
// past its time, a crash, garbage, a move off the board, on a stone, or
// under renju a forbidden black move) ends the question with a status and a
// message for the user; nothing here blocks longer than asked or ends the
// program. Coordinates on the wire are "x,y", 0-based, x the column from the
// left and y the row from the top: square_at(x + 1, y + 1).
#pragma once
#include <cstdint>

constexpr int ENGINE_NAME_MAX = 40;      // of ABOUT's name="...", or the program's file name
constexpr int ENGINE_TEXT_MAX = 1000;    // MESSAGE lines kept of one answer, joined by '\n'
constexpr int ENGINE_ERROR_MAX = 200;

// What became of a question (and of engine_open).
constexpr int ENGINE_OK = 0;           // a move (engine_open: the engine is ready)
constexpr int ENGINE_WAITING = 1;      // engine_poll: no answer yet
constexpr int ENGINE_FAILED = 2;       // the engine did something wrong: error says what
constexpr int ENGINE_CANCELLED = 3;    // engine_cancel stopped it

struct engine_settings {
    int rule;             // RULE_* of rules/rules.h, sent as INFO rule 0 (freestyle, and RULE_NONE,
                          // which engines do not know), 1 (standard: exact five) or 4 (renju)
    int turn_ms;          // INFO timeout_turn; the client gives up a second after it
    int match_ms;         // INFO timeout_match, 0 for none
    int max_memory;       // INFO max_memory in bytes, 0 for none
};

struct engine_answer {
    int status;                           // ENGINE_*
    std::uint8_t square;                  // the move (ENGINE_OK)
    int elapsed_ms;                       // from the question to the answer
    char messages[ENGINE_TEXT_MAX + 1];   // its MESSAGE lines, "" when none
    char error[ENGINE_ERROR_MAX + 1];     // the user's message when ENGINE_FAILED
};

// Starts the engine (see proc_start for how command is run), sends START 15,
// waits for its OK (at most the turn time or 5 s, whichever is longer, and a
// second: engines load their weights then), sends the INFO lines and asks
// ABOUT (a second at most; a later name="..." line is taken when it comes).
// Its handle, or -1 with error filled in.
int engine_open(const char* command, const engine_settings* settings, char error[ENGINE_ERROR_MAX + 1]);
// The same without the wait: the program is started and sent START, and the
// handle comes back at once (-1 only when the program cannot be started at
// all). A question asked before the engine is ready waits for it, and its
// answer comes through engine_poll as ever, so a window stays live while an
// engine loads; a fault of the start is then the answer's. engine_name is
// the command's until ABOUT has answered.
int engine_start(const char* command, const engine_settings* settings, char error[ENGINE_ERROR_MAX + 1]);
// Its name: ABOUT's name="...", else the command's file name with any
// "pbrain-" and extension taken off.
const char* engine_name(int handle);
// Asks for a move in the position of moves[0..count) (black first, as the
// library keeps a line; the side to move is count's parity). The answer
// comes through engine_poll. 1 when the question went out, 0 with the answer
// of engine_poll already ENGINE_FAILED.
int engine_ask(int handle, const std::uint8_t* moves, int count);
// Waits up to wait_ms for the answer of the question asked: ENGINE_WAITING,
// or its status with answer filled in. A move is checked against the
// position (on the board, on an empty point, no renju foul for black).
int engine_poll(int handle, int wait_ms, engine_answer* answer);
// The same, waiting until the answer or its time is out.
int engine_move(int handle, const std::uint8_t* moves, int count, engine_answer* answer);
// Stops the question asked (the engine is ended and started again on the
// next engine_ask, since the protocol has no way to stop a search). An
// engine that crashed, did not answer in time or printed a line that is no
// answer is started again the same way; a question asked while one is open
// cancels that one first.
void engine_cancel(int handle);
// Sends END, gives it a second, then kills it. The handle is free after.
void engine_close(int handle);

// The comment a move the engine gave takes in a library: "engine NAME",
// each byte of the name outside printable ASCII as '?', and its { } [ ] |
// and backslash, which a comment shows as national letters, as ( ) ( ) /
// and /; cut to max characters. Its length. The window and the tool give
// the same text, so each finds the other's replies.
int engine_comment(const char* name, char* out, int max);
