// The display backend: shows gfx_frame and delivers keys. Implemented twice:
// video_sdl.cpp for the program (an SDL2 window) and video_test.cpp for the
// tests (scripted keys, a fixed clock, no window). Called by graphics.cpp,
// keyboard users (kbd_getch) and the clock.
#pragma once
#include <cstddef>

// Opens the window. Returns 1, or 0 with a reason copied into err.
int video_open(char* err, std::size_t err_size);
void video_close();
void video_present();     // shows gfx_frame now

// Next key code 0..255 of the graphics screen, blocking without using the CPU.
// Presents the frame first. Closing the window, SIGINT, SIGTERM, SIGHUP and
// SIGQUIT make a quit request: from then on every call returns KEY_QUIT_REQUEST at
// once, so each dialogue open on the way out ends as its cancel would, until
// the program takes the request up with kbd_clear_quit_request.
int kbd_getch();
void kbd_clear_quit_request();
// 1 once the display is gone (the X server ended, the connection broke, the
// event wait failed): a quit request that stays, since no question can be
// answered any more. The program then keeps its changes without asking.
int video_lost();

// Local time of day.
void sys_time_of_day(int* hours, int* minutes, int* seconds);

// Ends the program with a status.
[[noreturn]] void sys_exit(int status);
