// The display backend: shows gfx_frame and delivers keys. Implemented three
// times: video_sdl.cpp for the program (an SDL2 window), video_test.cpp for
// the tests (scripted keys, no window) and video_none.cpp for the
// command-line tool. Called by graphics.cpp and the keyboard's users, who
// present the frame themselves before they wait for a key.
#pragma once
#include <cstddef>

// Opens the window. Returns 1, or 0 with a reason copied into err.
int video_open(char* err, std::size_t err_size);
void video_close();
void video_present();     // shows gfx_frame now
// Shows gfx_frame before a key is read, unless kbd_getch has the key at hand
// (typed ahead, the second half of an extended key, a quit request) and so
// will not wait: a frame appears whenever the program waits for the user,
// and only then.
void video_present_before_key();

// Next key code 0..255 of the graphics screen, blocking without using the CPU.
// It shows nothing itself: video_present_before_key comes first. Closing the window, SIGINT, SIGTERM, SIGHUP and
// SIGQUIT make a quit request: from then on every call returns KEY_QUIT_REQUEST at
// once, so each dialogue open on the way out ends as its cancel would, until
// the program takes the request up with kbd_clear_quit_request.
int kbd_getch();
void kbd_clear_quit_request();
// 1 once the display is gone (the X server ended, the connection broke, the
// event wait failed): a quit request that stays, since no question can be
// answered any more. The program then keeps its changes without asking.
int video_lost();
