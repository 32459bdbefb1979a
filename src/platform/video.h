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
// 1 when kbd_getch has a key (or a quit request) at hand, without waiting
// for one: for work that any key stops. The window's other events are
// handled on the way, so it stays drawn while the work goes on.
int kbd_key_waiting();
// 1 once the display is gone (the X server ended, the connection broke, the
// event wait failed): a quit request that stays, since no question can be
// answered any more. The program then keeps its changes without asking.
int video_lost();

// The mouse. While kbd_take_mouse(1) is in force, a button pressed over the
// window or a turn of the wheel comes from kbd_getch as KEY_MOUSE, and
// kbd_mouse() then tells what it was; at all other times the mouse is let
// be, so no dialogue ever reads it as a key.
constexpr int MOUSE_LEFT = 1;
constexpr int MOUSE_RIGHT = 2;
constexpr int MOUSE_WHEEL_UP = 3;     // away from the user
constexpr int MOUSE_WHEEL_DOWN = 4;
struct mouse_press {
    int button;   // MOUSE_LEFT ...
    int x, y;     // the screen's pixel under the pointer, (0, 0) its top left;
                  // over the surround negative or beyond 639 and 199
};
void kbd_take_mouse(int on);
mouse_press kbd_mouse();

// The window's size: a whole scale of the picture, the largest that fits
// the window as the user makes it, centred. video_prefer_scale, before
// video_open, gives the scale it opens at (0: from the display's pixel
// density); video_scale is the scale shown now (0 without a window; in
// full screen the one the window goes back to).
void video_prefer_scale(int scale);
int video_scale();
void video_toggle_fullscreen();
