// SDL keyboard events to key codes: key presses through a table, text input
// through a UTF-8 decoder and the upper half of code page 437; and where the
// window's picture sits, which the mouse is read through.
#include "platform/sdl_keys.h"

#include <algorithm>
#include <cstdint>

#include "platform/keys.h"

// ---------------------------------------------------------------------------
// Key presses

namespace {

struct key_entry {
    SDL_Keycode sym;
    int code;        // plain code, or scan code when extended
    bool extended;
};

const key_entry key_table[] = {
    {SDLK_RETURN, KEY_ENTER, false},   {SDLK_KP_ENTER, KEY_ENTER, false},
    {SDLK_BACKSPACE, KEY_BACKSPACE, false}, {SDLK_TAB, KEY_TAB, false},
    {SDLK_ESCAPE, KEY_ESC, false},
    {SDLK_HOME, SCAN_HOME, true},      {SDLK_UP, SCAN_UP, true},
    {SDLK_PAGEUP, SCAN_PGUP, true},    {SDLK_LEFT, SCAN_LEFT, true},
    {SDLK_RIGHT, SCAN_RIGHT, true},    {SDLK_END, SCAN_END, true},
    {SDLK_DOWN, SCAN_DOWN, true},      {SDLK_PAGEDOWN, SCAN_PGDN, true},
    {SDLK_INSERT, SCAN_INS, true},     {SDLK_DELETE, SCAN_DEL, true},
    {SDLK_F1, SCAN_F1, true},          {SDLK_F2, SCAN_F1 + 1, true},
    {SDLK_F3, SCAN_F1 + 2, true},      {SDLK_F4, SCAN_F1 + 3, true},
    {SDLK_F5, SCAN_F1 + 4, true},      {SDLK_F6, SCAN_F1 + 5, true},
    {SDLK_F7, SCAN_F1 + 6, true},      {SDLK_F8, SCAN_F1 + 7, true},
    {SDLK_F9, SCAN_F1 + 8, true},      {SDLK_F10, SCAN_F10, true},
    {SDLK_F11, SCAN_F11, true},        {SDLK_F12, SCAN_F12, true},
};

// The keypad's second meaning, used while NumLock is off.
const SDL_Keycode keypad_table[][2] = {
    {SDLK_KP_7, SDLK_HOME},   {SDLK_KP_8, SDLK_UP},     {SDLK_KP_9, SDLK_PAGEUP},
    {SDLK_KP_4, SDLK_LEFT},   {SDLK_KP_6, SDLK_RIGHT},  {SDLK_KP_1, SDLK_END},
    {SDLK_KP_2, SDLK_DOWN},   {SDLK_KP_3, SDLK_PAGEDOWN}, {SDLK_KP_0, SDLK_INSERT},
    {SDLK_KP_PERIOD, SDLK_DELETE},
};

}  // namespace

static SDL_Keycode keypad_cursor_key(SDL_Keycode sym) {
    for (const auto& pair : keypad_table)
        if (pair[0] == sym) return pair[1];
    return sym;
}

// The modifiers a PC keyboard had.
constexpr Uint16 pc_modifiers = static_cast<Uint16>(KMOD_SHIFT | KMOD_CTRL | KMOD_ALT);

static bool is_cursor_key(SDL_Keycode sym) {
    return sym == SDLK_UP || sym == SDLK_DOWN || sym == SDLK_LEFT || sym == SDLK_RIGHT;
}

int sdl_key_codes(SDL_Keycode sym, Uint16 mod, int out[2]) {
    bool ctrl = (mod & KMOD_CTRL) != 0;
    if ((mod & KMOD_NUM) == 0) sym = keypad_cursor_key(sym);
    if (ctrl && sym >= SDLK_a && sym <= SDLK_z) {
        out[0] = KEY_CTRL_A + static_cast<int>(sym - SDLK_a);
        return 1;
    }
    if (ctrl && (sym == SDLK_LEFT || sym == SDLK_RIGHT)) {
        out[0] = KEY_EXTENDED;
        out[1] = sym == SDLK_LEFT ? SCAN_CTRL_LEFT : SCAN_CTRL_RIGHT;
        return 2;
    }
    // A PC gives these scan codes of their own, which nothing here reads; as
    // plain cursor moves or F12 they would act on a key the user did not mean.
    if ((mod & pc_modifiers) != 0 && (is_cursor_key(sym) || sym == SDLK_F12)) return 0;
    for (const key_entry& key : key_table) {
        if (key.sym != sym) continue;
        if (!key.extended) {
            out[0] = key.code;
            return 1;
        }
        out[0] = KEY_EXTENDED;
        out[1] = key.code;
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Text input

namespace {

// Unicode code points of the bytes 128..255 of code page 437.
const std::uint16_t cp437_upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// The byte for a code point, or -1 when the keyboard layer has none for it.
// Control characters never come from text: Ctrl keys arrive as key presses.
static int code_for_char(std::uint32_t ch) {
    if (ch >= 32 && ch <= 126) return static_cast<int>(ch);
    for (int i = 0; i < 128; ++i)
        if (cp437_upper[i] == ch) return 128 + i;
    return -1;
}

static bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one character at text. Sets *length to the bytes it takes (at least
// 1) and returns the code point, or -1 for an invalid sequence, whose length
// is then its lead byte plus the continuation bytes that were still valid.
static long decode_utf8(const unsigned char* text, int* length) {
    unsigned char lead = text[0];
    *length = 1;
    if (lead < 0x80) return lead;
    int extra;
    std::uint32_t ch;
    unsigned char low = 0x80;    // allowed range of the second byte, which
    unsigned char high = 0xBF;   // rules out overlong forms and surrogates
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        ch = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        ch = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char byte = text[i];
        bool valid = i == 1 ? byte >= low && byte <= high : is_continuation(byte);
        if (!valid) return -1;   // the terminator also ends here
        ch = (ch << 6) | (byte & 0x3F);
        *length = i + 1;
    }
    return static_cast<long>(ch);
}

// The capital of a small letter, ASCII or Latin-1 (ä, å, ö among them).
static std::uint32_t upper_case(std::uint32_t ch) {
    bool ascii = ch >= 'a' && ch <= 'z';
    bool latin = ch >= 0xE0 && ch <= 0xFE && ch != 0xF7;
    return ascii || latin ? ch - 0x20 : ch;
}

int sdl_text_is_alt_key(SDL_Keycode sym, Uint16 mod, const char* utf8) {
    if ((mod & KMOD_LALT) != 0) return 1;
    if ((mod & KMOD_RALT) == 0) return 0;
    // SDL keycodes of typing keys are their unshifted characters.
    const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);
    if (text[0] == 0) return 0;
    int length;
    long ch = decode_utf8(text, &length);
    if (ch < 0 || text[length] != 0) return 0;
    std::uint32_t own = static_cast<std::uint32_t>(sym);
    return static_cast<std::uint32_t>(ch) == own || static_cast<std::uint32_t>(ch) == upper_case(own) ? 1 : 0;
}

int sdl_text_codes(const char* utf8, int* out, int max) {
    int count = 0;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);
    while (*text != 0 && count < max) {
        int length;
        long ch = decode_utf8(text, &length);
        text += length;
        if (ch < 0) continue;
        int code = code_for_char(static_cast<std::uint32_t>(ch));
        if (code >= 0) out[count++] = code;
    }
    return count;
}

// ---------------------------------------------------------------------------
// The window's picture

sdl_fit sdl_fit_picture(int area_width, int area_height, int picture_width, int picture_height) {
    int scale = std::min(area_width / picture_width, area_height / picture_height);
    if (scale < 1) scale = 1;
    sdl_fit fit{scale, (area_width - picture_width * scale) / 2, (area_height - picture_height * scale) / 2};
    if (fit.left < 0) fit.left = 0;
    if (fit.top < 0) fit.top = 0;
    return fit;
}

int sdl_area_to_picture(sdl_fit fit, int picture_width, int picture_height, int ax, int ay,
                        int* x, int* y) {
    const int dx = ax - fit.left;
    const int dy = ay - fit.top;
    if (dx < 0 || dy < 0 || dx >= picture_width * fit.scale || dy >= picture_height * fit.scale) return 0;
    *x = dx / fit.scale;
    *y = dy / fit.scale;
    return 1;
}

int sdl_opening_scale(int preferred, float dpi, int usable_width, int usable_height,
                      int picture_width, int picture_height) {
    constexpr float dots_per_step = 48.0f;
    int scale = preferred;
    if (scale <= 0) scale = dpi > 0 ? static_cast<int>(dpi / dots_per_step + 0.5f) : 2;
    while (scale > 1 && (picture_width * scale > usable_width || picture_height * scale > usable_height))
        --scale;
    return scale < 1 ? 1 : scale;
}

int sdl_is_fullscreen_key(SDL_Keycode sym, Uint16 mod) {
    return sym == SDLK_F11 && (mod & pc_modifiers) == 0 ? 1 : 0;
}
