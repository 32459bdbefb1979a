// Control of the test backend (video_test.cpp, screen_probe.cpp), linked into
// the tests in place of SDL. A test scripts the keys, fixes the clock, feeds
// the console, and reads back what was really drawn.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Thrown by kbd_getch when the script has run out, so a test never hangs.
struct test_keys_exhausted {};
// Thrown by sys_exit, carrying the status.
struct test_exit { int status; };

// Resets everything the backend keeps: keys, clock 12:34:56, console streams,
// video failure, presented-frame counter.
void test_backend_reset();

// Key script. Plain text is typed as its bytes; "{NAME}" types a named key:
// {ENTER} {ESC} {BS} {TAB} {SPACE} {UP} {DOWN} {LEFT} {RIGHT} {HOME} {END}
// {INS} {DEL} {PGUP} {PGDN} {F1}..{F12} {CTRL-LEFT} {CTRL-RIGHT} {CTRL-A}..{CTRL-Z}
// and {#N} types the single code N (e.g. {#132} for ä). "{{" types '{'.
// {QUIT} closes the window: a quit request, which every read then returns
// until the program clears it. {LOST} is the display going away: a quit
// request that no clearing ends, and video_lost() is 1 from then on.
// The mouse: {CLICK X,Y} presses the left button over the screen's pixel
// (X, Y), {RCLICK X,Y} the right one, {WHEEL-UP} and {WHEEL-DOWN} turn the
// wheel; X and Y may be negative or beyond the screen (over the surround).
// As with the real mouse, kbd_getch skips them unless kbd_take_mouse is on.
void test_keys(const std::string& script);
void test_key_codes(const std::vector<int>& codes);
std::size_t test_keys_left();
// With on, kbd_key_waiting sees the keys left in the script as typed ahead
// (work that any key stops then stops); off, the default, it sees none.
void test_keys_typed_ahead(int on);

void test_set_time(int hours, int minutes, int seconds);
void test_fail_video(const char* reason);     // next video_open fails with it; nullptr: succeeds

// Console: what the start-up dialogue reads and what it printed.
void test_console_input(const std::string& text);
std::string test_console_output();

// Reading the screen back.
std::uint8_t test_pixel(int x, int y);
std::uint8_t test_surround_pixel(int x, int y);
// count glyphs of the font read from the surround, the first with its top
// left at pixel (x, y), 8 pixels apart, trailing blanks removed ('?' where
// nothing matches).
std::string test_surround_text(int x, int y, int count);
int test_scale_preferred();          // what video_prefer_scale was given last
int test_fullscreen_toggles();       // how often video_toggle_fullscreen was called
int test_mouse_taken();              // 1 while kbd_take_mouse is on
// The character drawn in text cell (row, column), matched against the font:
// ' ' for an empty cell, '?' when the cell matches no glyph.
char test_cell_char(int row, int column);
// count cells from (row, column), trailing blanks removed.
std::string test_row_text(int row, int column, int count = 80 - 49);
int test_frames_presented();
int test_save_png(const char* path);          // 1 written
// Compares gfx_frame with a golden PNG of palette indices (as test_save_png
// writes them). With TOVREK_REGENERATE=1 in the environment the file is
// written instead. Returns the count of differing pixels (-1: unreadable).
int test_compare_golden(const char* path);
// Reads an indexed PNG (as png_write.cpp writes them) into its size and its
// palette indices, row by row. Returns 1 when read.
int test_read_png(const char* path, int* width, int* height, std::vector<std::uint8_t>* pixels);
