// The window backend on its own, for the end-to-end scripts: a known
// picture on the screen and around it, and what the window hands over
// printed on standard output, one line each, so a script can check how the
// window composes, sizes and letterboxes the picture and how it reads the
// mouse.
//   screen: colour 7 everywhere, colour 1 at its top left pixel and colour 4
//           at its bottom right one; surround: colour 2, colour 5 at its top
//           left pixel.
//   keys:   s turns the surround on or off, v prints "scale N", q ends;
//           x sends a message to a window that does not exist, on a
//           connection of its own, and prints "still here" after the X
//           server's answer (an error) came back;
//           every other key prints "key C" (extended keys "key 0 S").
//   mouse:  taken throughout; each press prints "mouse B X Y".
// With the argument "surround" it opens with the surround shown, else
// without it; a second argument is the scale preferred.
#include <cstdio>
#include <cstring>

#include <X11/Xlib.h>

#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/video.h"

static void draw_picture() {
    for (auto& row : gfx_frame)
        for (auto& pixel : row) pixel = 7;
    gfx_frame[0][0] = 1;
    gfx_frame[GFX_HEIGHT - 1][GFX_WIDTH - 1] = 4;
    for (auto& row : gfx_surround)
        for (auto& pixel : row) pixel = 2;
    gfx_surround[0][0] = 5;
}

// The X server answers a message to a window id no client made with
// BadWindow; XSync waits until that answer has been handled.
static void message_to_a_gone_window() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XEvent event{};
    event.type = ClientMessage;
    event.xclient.format = 32;
    XSendEvent(display, static_cast<Window>(0x7ffffff), False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
}

static void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    draw_picture();
    gfx_show_surround(argc > 1 && std::strcmp(argv[1], "surround") == 0 ? 1 : 0);
    if (argc > 2) video_prefer_scale(argv[2][0] - '0');
    char err[256];
    if (!video_open(err, sizeof err)) {
        std::fprintf(stderr, "%s\n", err);
        return 1;
    }
    kbd_take_mouse(1);
    say("open");
    char line[64];
    for (;;) {
        video_present_before_key();
        const int key = kbd_getch();
        if (key == 'q' || key == KEY_QUIT_REQUEST) break;
        if (key == 's') {
            gfx_show_surround(!gfx_surround_shown);
            std::snprintf(line, sizeof line, "surround %d", gfx_surround_shown);
        } else if (key == 'x') {
            message_to_a_gone_window();
            std::snprintf(line, sizeof line, "still here");
        } else if (key == 'v') {
            std::snprintf(line, sizeof line, "scale %d", video_scale());
        } else if (key == KEY_MOUSE) {
            const mouse_press press = kbd_mouse();
            std::snprintf(line, sizeof line, "mouse %d %d %d", press.button, press.x, press.y);
        } else if (key == KEY_EXTENDED) {
            std::snprintf(line, sizeof line, "key 0 %d", kbd_getch());
        } else {
            std::snprintf(line, sizeof line, "key %d", key);
        }
        say(line);
    }
    video_close();
    return 0;
}
