// The engine in the window: A asks the engine the user named (--engine,
// remembered in the settings) for a move in the current position under the
// window's rule. The engine is started at the first question and kept for
// the next ones; while it thinks the window stays live and any key cancels
// the question. Its answer goes on the message row and, with its MESSAGE
// lines, in the pane; in Update Mode Enter then adds the move as Space
// would, a move new to the library with the comment "engine NAME".
#pragma once

constexpr int ENGINE_COMMAND_MAX = 1000;   // bytes of the command
constexpr int ENGINE_TIME_DEFAULT = 5000;  // ms for a move unless the user says
constexpr int ENGINE_TIME_MAX = 3600000;   // an hour

// --engine's command ("" forgets the remembered one), nullptr when the
// option was not given; --engine-time's milliseconds, 0 when not given.
extern const char* engine_option_command;
extern int engine_option_ms;

// The engine for the next question and its time for a move (0: the
// default). An engine running with another command or time is closed.
void engine_window_use(const char* command, int turn_ms);
// 1 when an engine is named.
int engine_window_named();
// A without an engine: the pane says how to name one; the screen is left
// as it is.
void engine_window_note_unnamed();

// A: 1 when the window was closed while the engine thought (the program
// is to leave), else 0.
int engine_window_command();
// Each command key, once the pane note of the last one was cleared: 1 when
// the key is Enter in Update Mode while the engine's answer for the current
// line stands, so that it adds the move; Enter in Display Mode toggles the
// mode and leaves the answer standing, in the pane again; any other key
// ends the answer's standing.
int engine_enter_adds(int is_enter);
// Enter's add: the engine's move played as Space plays one, a move new to
// the library commented "engine NAME".
void engine_add_command();
// At the program's end: END, a second's grace, then the engine is killed.
void engine_window_close();
