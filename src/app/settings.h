// What the user chose once and finds again at the next start: the frame and
// pane (F2), the markers on the stones (F3), the window's scale and the
// engine A asks with its time for a move (--engine, --engine-time), kept in
// a small text file of "key = value" lines in the user's configuration
// folder. A damaged or unreadable file gives the defaults and one line on
// the terminal; the program starts all the same.
#pragma once
#include <cstddef>

#include "app/engine_command.h"

struct settings {
    int frame;       // 1: the frame and the pane around the screen
    int markers;     // MARKERS_NONE, MARKERS_LAST_MOVE or MARKERS_NUMBERS
    int scale;       // the window's scale, 0: from the display's pixel density
    int engine_ms = 0;                          // the engine's time for a move, 0: ENGINE_TIME_DEFAULT
    char engine[ENGINE_COMMAND_MAX + 1] = "";   // the engine's command, "" for none
};
constexpr settings SETTINGS_DEFAULT = {1, 0, 0, 0, ""};
constexpr int SETTINGS_SCALE_MAX = 16;
// The largest settings file read, and the room for the lines of keys this
// version does not know, which are written back as they were.
constexpr std::size_t SETTINGS_FILE_MAX = 64 * 1024;
constexpr std::size_t SETTINGS_KEPT_MAX = 4096;

// Reads text as a settings file into *out (SETTINGS_DEFAULT where a key is
// missing) and the lines of unknown keys into kept. 1 when it is sound;
// else 0 with *out the defaults, kept empty and the reason in why.
int settings_parse(const char* text, std::size_t size, settings* out, char* kept, std::size_t kept_size,
                   char* why, std::size_t why_size);
// The file's text for s, the kept lines after its own; its length, or 0
// when size is too small.
std::size_t settings_format(const settings* s, const char* kept, char* out, std::size_t size);

// At start, before the first window: the file read, --engine and
// --engine-time put over it (and the file written at once when they
// changed it), and its settings put in force (the frame, the markers, the
// scale asked of the window, the engine for A).
void settings_load();
// Around each window: the scale it opened at, then, before it closes, the
// scale the user left it at.
void settings_window_opened();
void settings_window_closing();
// After each library: the file written when anything differs from it.
void settings_save();
