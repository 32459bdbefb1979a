// Graphics start-up and shutdown on behalf of src/app, which must not call
// the graphics platform itself.
#include "screen/screen.h"

#include "platform/graphics.h"
#include "screen/board.h"

int screen_open(std::int16_t* driver, std::int16_t* mode) {
    // An empty driver path: the driver files come from the current directory.
    return gfx_open(driver, mode, "");
}

const char* screen_error_text(int code) {
    return gfx_error_text(code);
}

// Every screen drawer starts from drawing colour 1 on background 7.
void screen_set_colours() {
    gfx_set_bk_color(7);
    gfx_set_color(1);
}

void screen_clear() {
    gfx_clear();
    grid_on_screen = 0;
}

void screen_close() {
    gfx_close();
    grid_on_screen = 0;
}
