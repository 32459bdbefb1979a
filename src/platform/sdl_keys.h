// Translation of SDL keyboard events into the key codes of keys.h. Pure
// functions, testable without a window. Used by video_sdl.cpp.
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
