// The display backend of the command-line tool: no window. Drawing still goes
// into gfx_frame (the tool renders the board from it); there is no keyboard,
// so a question asked of the user reads its "no" key and nothing is changed.
#include "platform/host.h"
#include "platform/video.h"

#include <cstdlib>

int video_open(char*, std::size_t) { return 1; }
void video_close() {}
void video_present() {}
void video_present_before_key() {}

int kbd_getch() { return 'N'; }
int kbd_key_waiting() { return 0; }
void kbd_clear_quit_request() {}
int video_lost() { return 0; }

void kbd_take_mouse(int) {}
mouse_press kbd_mouse() { return mouse_press{0, -1, -1}; }
void video_prefer_scale(int) {}
int video_scale() { return 0; }
void video_toggle_fullscreen() {}

void sys_exit(int status) { std::exit(status); }
