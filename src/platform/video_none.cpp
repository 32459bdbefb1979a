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
void kbd_clear_quit_request() {}
int video_lost() { return 0; }

void sys_exit(int status) { std::exit(status); }
