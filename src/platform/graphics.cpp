// The 640 x 200 sixteen-colour screen as a plain array of palette indices.
// The display backend (video.h) shows gfx_frame; everything here only
// writes into it.
#include "platform/graphics.h"

#include <cstddef>

#include "platform/font.h"
#include "platform/video.h"

// ---------------------------------------------------------------------------
// State

std::uint8_t gfx_frame[GFX_HEIGHT][GFX_WIDTH];
std::uint8_t gfx_bk_color = 0;
std::uint8_t gfx_surround[GFX_SURROUND_HEIGHT][GFX_SURROUND_WIDTH];
int gfx_surround_shown = 0;

const std::uint8_t gfx_palette[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
};

namespace {

constexpr int MAX_COLOUR = 15;
constexpr int GLYPH_WIDTH = 8;

// The one mode this screen has: 640 x 200 in sixteen colours.
constexpr std::int16_t MODE_640X200 = 2;
constexpr std::int16_t DRIVER_DETECTED = 1;

// Result codes of gfx_open besides 0.
constexpr int ERR_NOT_OPENED = -2;

// Where drawing goes: the screen, or the surround while it is chosen.
std::uint8_t* target = reinterpret_cast<std::uint8_t*>(&gfx_frame);
int target_width = GFX_WIDTH;
int target_height = GFX_HEIGHT;

int draw_colour = MAX_COLOUR;
int fill_colour = MAX_COLOUR;
bool fill_is_empty = false;

// The display backend's own words for the last failed start-up.
char open_failure[256];

}  // namespace

// ---------------------------------------------------------------------------
// Pixels and colours

// Colours are four-bit palette indices; anything wider is cut to its low
// four bits so the frame never holds a value outside the palette.
static std::uint8_t as_colour(int colour) {
    return static_cast<std::uint8_t>(colour & MAX_COLOUR);
}

static void put_pixel(int x, int y, std::uint8_t value) {
    if (x < 0 || y < 0 || x >= target_width || y >= target_height) return;
    target[y * target_width + x] = value;
}

void gfx_show_surround(int on) {
    gfx_surround_shown = on ? 1 : 0;
}

void gfx_draw_on_surround(int on) {
    target = on ? reinterpret_cast<std::uint8_t*>(&gfx_surround) : reinterpret_cast<std::uint8_t*>(&gfx_frame);
    target_width = on ? GFX_SURROUND_WIDTH : GFX_WIDTH;
    target_height = on ? GFX_SURROUND_HEIGHT : GFX_HEIGHT;
}

// Empty fill paints pixel value 0, which shows as the background colour.
static std::uint8_t fill_value() {
    return fill_is_empty ? 0 : as_colour(fill_colour);
}

void gfx_set_bk_color(int colour) {
    gfx_bk_color = as_colour(colour);
}

void gfx_set_color(int colour) {
    draw_colour = as_colour(colour);
}

int gfx_get_color() {
    return draw_colour;
}

void gfx_fill_solid(int colour) {
    fill_colour = as_colour(colour);
    fill_is_empty = false;
}

void gfx_fill_empty() {
    fill_is_empty = true;
}

int gfx_text_height(const char*) {
    return GFX_FONT_HEIGHT;
}

int gfx_max_x() {
    return GFX_WIDTH - 1;
}

int gfx_max_color() {
    return MAX_COLOUR;
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

// Starting graphics resets the drawing state the way a fresh screen has it:
// black background, white drawing colour, solid white fill, all cleared.
static void reset_drawing_state() {
    gfx_bk_color = 0;
    draw_colour = MAX_COLOUR;
    fill_colour = MAX_COLOUR;
    fill_is_empty = false;
    gfx_clear();
}

int gfx_open(std::int16_t* driver, std::int16_t* mode, const char*) {
    open_failure[0] = '\0';
    if (video_open(open_failure, sizeof open_failure) == 0) {
        // The reason must stay a terminated string whatever the backend did.
        open_failure[sizeof open_failure - 1] = '\0';
        return ERR_NOT_OPENED;
    }
    if (driver != nullptr) *driver = DRIVER_DETECTED;
    if (mode != nullptr) *mode = MODE_640X200;
    reset_drawing_state();
    return 0;
}

const char* gfx_error_text(int code) {
    if (code == 0) return "No error";
    if (code == ERR_NOT_OPENED) {
        return open_failure[0] != '\0' ? open_failure : "Display could not be opened";
    }
    return "Unknown graphics error";
}

void gfx_close() {
    video_close();
}

// ---------------------------------------------------------------------------
// Lines, bars and ellipses

void gfx_clear() {
    const int count = target_width * target_height;
    for (int i = 0; i < count; ++i) target[i] = 0;
}

// Bresenham over the whole line, each pixel clipped on its own, so a clipped
// line has exactly the pixels of the unclipped one that fall on the screen.
void gfx_line(int x1, int y1, int x2, int y2) {
    const std::uint8_t value = as_colour(draw_colour);
    const int dx = x2 > x1 ? x2 - x1 : x1 - x2;
    const int dy = y2 > y1 ? y1 - y2 : y2 - y1;   // negative or 0
    const int step_x = x1 < x2 ? 1 : -1;
    const int step_y = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1;
    int y = y1;
    for (;;) {
        put_pixel(x, y, value);
        if (x == x2 && y == y2) return;
        const int twice = 2 * err;
        if (twice >= dy) {
            err += dy;
            x += step_x;
        }
        if (twice <= dx) {
            err += dx;
            y += step_y;
        }
    }
}

static int clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

void gfx_bar(int left, int top, int right, int bottom) {
    if (left > right) {
        const int t = left; left = right; right = t;
    }
    if (top > bottom) {
        const int t = top; top = bottom; bottom = t;
    }
    if (right < 0 || bottom < 0 || left >= target_width || top >= target_height) return;
    left = clamp(left, 0, target_width - 1);
    right = clamp(right, 0, target_width - 1);
    top = clamp(top, 0, target_height - 1);
    bottom = clamp(bottom, 0, target_height - 1);
    const std::uint8_t value = fill_value();
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) target[y * target_width + x] = value;
    }
}

// The raster rule of an ellipse with radii rx, ry: the pixel at offset
// (dx, dy) from the centre belongs to it when
//     (dx / (rx + 1/2))^2 + (dy / (ry + 1/2))^2 < 1,
// i.e. its centre lies inside the ellipse grown by half a pixel. The shape
// is symmetric in both axes, reaches exactly rx and ry along the axes, and a
// smaller radius gives a subset of the larger one.
static bool in_ellipse(long long dx, long long dy, long long rx, long long ry) {
    const long long wx = 2 * rx + 1;
    const long long wy = 2 * ry + 1;
    return 4 * dx * dx * wy * wy + 4 * dy * dy * wx * wx < wx * wx * wy * wy;
}

// The outline is every pixel of the shape with a four-neighbour outside it;
// the rest of the shape takes the fill style.
static bool on_outline(int dx, int dy, int rx, int ry) {
    return !in_ellipse(dx - 1, dy, rx, ry) || !in_ellipse(dx + 1, dy, rx, ry) ||
           !in_ellipse(dx, dy - 1, rx, ry) || !in_ellipse(dx, dy + 1, rx, ry);
}

void gfx_fill_ellipse(int x, int y, int rx, int ry) {
    if (rx < 0) rx = -rx;
    if (ry < 0) ry = -ry;
    const std::uint8_t outline = as_colour(draw_colour);
    const std::uint8_t inside = fill_value();
    for (int dy = -ry; dy <= ry; ++dy) {
        for (int dx = -rx; dx <= rx; ++dx) {
            if (!in_ellipse(dx, dy, rx, ry)) continue;
            put_pixel(x + dx, y + dy, on_outline(dx, dy, rx, ry) ? outline : inside);
        }
    }
}

// ---------------------------------------------------------------------------
// Text

// Transparent: only the glyph's set pixels are drawn, in the drawing colour.
static void draw_glyph(int x, int y, unsigned char code, std::uint8_t value) {
    for (int row = 0; row < GFX_FONT_HEIGHT; ++row) {
        const std::uint8_t bits = font_8x8[code][row];
        for (int col = 0; col < GLYPH_WIDTH; ++col) {
            if (bits & (0x80 >> col)) put_pixel(x + col, y + row, value);
        }
    }
}

void gfx_text(int x, int y, const char* text) {
    if (text == nullptr) return;
    const std::uint8_t value = as_colour(draw_colour);
    for (std::size_t k = 0; text[k] != '\0'; ++k) {
        const int left = x + static_cast<int>(k) * GLYPH_WIDTH;
        if (left >= target_width) return;
        draw_glyph(left, y, static_cast<unsigned char>(text[k]), value);
    }
}
