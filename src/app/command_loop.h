// The command loop, its key map and the two modes.
#pragma once
#include <cstdint>

constexpr int CMD_ADD_TABLE = 1;
constexpr int CMD_PLACE = 2;
constexpr int CMD_UP = 3;
constexpr int CMD_LEFT = 4;
constexpr int CMD_RIGHT = 5;
constexpr int CMD_DOWN = 6;
constexpr int CMD_NEXT_VARIANT = 7;
constexpr int CMD_BACK = 8;
constexpr int CMD_CLEAR_MARKS = 9;
constexpr int CMD_FIND_MARK = 10;
constexpr int CMD_SEARCH = 11;
constexpr int CMD_BACK_TO_MARK = 12;
constexpr int CMD_TOGGLE_MODE = 13;
constexpr int CMD_COPY_SUBTREE = 14;
constexpr int CMD_DELETE = 15;
constexpr int CMD_FORWARD = 16;
constexpr int CMD_EDIT_COMMENT = 17;
constexpr int CMD_MARK = 18;
constexpr int CMD_SAVE = 19;
constexpr int CMD_BACK_TO_BRANCH = 20;
constexpr int CMD_RESTART = 21;
constexpr int CMD_QUIT = 22;
constexpr int CMD_SHOW_INDEX = 23;
constexpr int CMD_SAME_POSITION = 24;
constexpr int CMD_HELP = 25;
constexpr int CMD_FRAME = 26;     // frame and pane around the screen on or off
constexpr int CMD_MARKERS = 27;   // the next kind of marker on the stones
constexpr int CMD_RULE = 28;   // F4: the rule the window judges moves by
constexpr int CMD_VCF = 29;    // V: a victory by continuous fours from here
constexpr int CMD_UNDO = 30;
constexpr int CMD_REDO = 31;
constexpr int CMD_ENGINE = 32;       // A: the engine's move for the current position
constexpr int CMD_ENGINE_ADD = 33;   // Enter while the engine's answer stands, in Update Mode

extern std::uint16_t restart;    // 1 when the loop ended with Ctrl-R

int read_command();              // key map: reads keys until a mapped one; its CMD_ code
int run_command(int command);    // one command, as the loop runs it; 1 when it left the library
// The same, its changes kept as one step of the undo history.
int run_command_kept(int command);
void command_loop_start();       // restart := 0, then follow the forced line
int command_step();              // one pass: refresh, key, clear, time, run; 1 when the library was left
std::uint16_t command_loop();    // start, then steps until quit or restart; returns restart
void not_in_update_mode();
