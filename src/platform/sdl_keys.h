// Translation of SDL keyboard events into the key codes of keys.h, and the
// placing of the picture in the window that mouse positions are read
// through. Pure functions, testable without a window. Used by video_sdl.cpp.
#pragma once
#ifndef SDL_MAIN_HANDLED
#define SDL_MAIN_HANDLED   // the program keeps its own main
#endif
#include <SDL.h>

// Codes for an SDL_KEYDOWN: fills out with 0..2 codes and returns how many.
// Ctrl+A..Ctrl+Z give 1..26; Enter, Backspace, Tab and Esc their codes; the
// cursor, editing and function keys 0 and their scan code. Printable keys give
// nothing here: they arrive as text input. The keypad's digit and decimal
// keys with NumLock off act as the cursor keys printed on them (with NumLock
// on they type digits, through text input). A cursor key with Shift, Ctrl or
// Alt, and F12 with any of them, are PC keys the program has no use for and
// give nothing, except Ctrl-Left and Ctrl-Right, the editor's word moves.
int sdl_key_codes(SDL_Keycode sym, Uint16 mod, int out[2]);

// 1 when the text of an SDL_TEXTINPUT comes from a key pressed with Alt (sym
// and mod of that SDL_KEYDOWN) and is to be dropped: on a PC, Alt with a
// letter or another typing key gives no character. Right Alt is also AltGr,
// which types characters of the layout's own ('{', '@'); those are kept, and
// only the key's own character is dropped.
int sdl_text_is_alt_key(SDL_Keycode sym, Uint16 mod, const char* utf8);

// Codes for the UTF-8 text of an SDL_TEXTINPUT, at most max of them: ASCII
// 32..126 as it is, characters of code page 437's upper half (the national
// letters among them) as their byte 128..255; everything else, and invalid
// UTF-8, is dropped. Returns how many codes were written.
int sdl_text_codes(const char* utf8, int* out, int max);

// The window's picture: drawn at a whole scale, the largest that fits the
// window's drawable area (at least 1), centred; when even scale 1 does not
// fit, it keeps to the top left and the rest is cut off.
struct sdl_fit {
    int scale;
    int left, top;   // the picture's top left in the drawable area
};
sdl_fit sdl_fit_picture(int area_width, int area_height, int picture_width, int picture_height);

// The picture's pixel under the drawable area's pixel (ax, ay): 1 with *x,
// *y set, or 0 over the bars around the picture.
int sdl_area_to_picture(sdl_fit fit, int picture_width, int picture_height, int ax, int ay,
                        int* x, int* y);

// The scale a window opens at: the one preferred when there is one, else
// one for each 48 dots per inch of the display (96 dpi: 2), 2 when its
// density is unknown (dpi <= 0); then lowered until the picture fits the
// usable area (never below 1).
int sdl_opening_scale(int preferred, float dpi, int usable_width, int usable_height,
                      int picture_width, int picture_height);

// 1 for the key the window keeps for itself: F11 alone, full screen and back.
int sdl_is_fullscreen_key(SDL_Keycode sym, Uint16 mod);
