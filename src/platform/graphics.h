// The 640 x 200 sixteen-colour screen. Drawing goes into gfx_frame, a plain
// array of palette indices; the display backend shows it. Called only by
// src/screen (which also offers the graphics start-up to src/app).
#pragma once
#include <cstdint>

constexpr int GFX_WIDTH = 640;
constexpr int GFX_HEIGHT = 200;
constexpr int GFX_FONT_HEIGHT = 8;

// Pixel value 0 is the background: it shows colour gfx_bk_color.
extern std::uint8_t gfx_frame[GFX_HEIGHT][GFX_WIDTH];
extern std::uint8_t gfx_bk_color;   // set by gfx_set_bk_color

// The surround: a larger picture around the screen (the board's coordinates
// and the pane beneath), which the window shows only while
// gfx_surround_shown is 1. The screen sits in it at (GFX_SCREEN_LEFT,
// GFX_SCREEN_TOP) and covers what the surround holds there. Its pixels are
// palette indices as the screen's are, 0 showing gfx_bk_color.
constexpr int GFX_SCREEN_LEFT = 24;
constexpr int GFX_SCREEN_TOP = 8;
constexpr int GFX_SURROUND_WIDTH = GFX_SCREEN_LEFT + GFX_WIDTH + 8;
constexpr int GFX_SURROUND_HEIGHT = GFX_SCREEN_TOP + GFX_HEIGHT + 12 + 60 + 6;
extern std::uint8_t gfx_surround[GFX_SURROUND_HEIGHT][GFX_SURROUND_WIDTH];
extern int gfx_surround_shown;          // 0: the window shows the screen alone, as it always has
void gfx_show_surround(int on);         // the window's size follows at the next present
// While on, every drawing call below (lines, bars, ellipses, text, clear)
// draws into gfx_surround, clipped to it, instead of the screen.
void gfx_draw_on_surround(int on);

// Start-up: opens the display through the backend. driver 0 asks for
// detection; mode is filled in. Returns 0 on success, else a code whose text
// gfx_error_text gives.
int gfx_open(std::int16_t* driver, std::int16_t* mode, const char* driver_path);
const char* gfx_error_text(int code);
void gfx_close();

void gfx_set_bk_color(int colour);   // what pixel value 0 shows
void gfx_set_color(int colour);      // drawing colour for lines, outlines, text
int gfx_get_color();
void gfx_fill_solid(int colour);     // fill style: solid in a colour
void gfx_fill_empty();               // fill style: empty (background, value 0)

void gfx_clear();                                  // every pixel to 0
void gfx_line(int x1, int y1, int x2, int y2);     // 1 pixel, drawing colour
void gfx_bar(int left, int top, int right, int bottom);   // filled, inclusive, fill style
void gfx_fill_ellipse(int x, int y, int rx, int ry);      // fill style inside, outline in drawing colour
void gfx_text(int x, int y, const char* text);     // top-left aligned, transparent, drawing colour
int gfx_text_height(const char* text);             // 8
int gfx_max_x();                                   // 639
int gfx_max_color();                               // 15

// Red, green, blue of each of the sixteen colours (the EGA palette).
extern const std::uint8_t gfx_palette[16][3];
