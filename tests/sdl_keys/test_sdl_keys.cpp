// SDL key presses and text input as the key codes the program reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl_keys.h"

namespace {

struct key_case {
    const char* what;
    SDL_Keycode sym;
    Uint16 mod;
    std::vector<int> codes;
};

const Uint16 ctrl = KMOD_LCTRL;
const Uint16 num = KMOD_NUM;
const Uint16 alt = KMOD_LALT;
const Uint16 shift = KMOD_LSHIFT;

const key_case key_cases[] = {
    {"ctrl a", SDLK_a, ctrl, {1}},
    {"right ctrl z", SDLK_z, KMOD_RCTRL, {26}},
    {"ctrl shift q", SDLK_q, ctrl | KMOD_LSHIFT, {17}},
    {"ctrl c", SDLK_c, ctrl, {3}},
    {"ctrl r", SDLK_r, ctrl, {18}},
    {"ctrl s with numlock", SDLK_s, ctrl | num, {19}},
    {"letter comes as text", SDLK_a, KMOD_NONE, {}},
    {"shifted letter comes as text", SDLK_a, KMOD_LSHIFT, {}},
    {"space comes as text", SDLK_SPACE, KMOD_NONE, {}},
    {"ctrl digit is nothing", SDLK_1, ctrl, {}},
    {"shift alone", SDLK_LSHIFT, KMOD_LSHIFT, {}},
    {"enter", SDLK_RETURN, KMOD_NONE, {13}},
    {"keypad enter", SDLK_KP_ENTER, num, {13}},
    {"backspace", SDLK_BACKSPACE, KMOD_NONE, {8}},
    {"tab", SDLK_TAB, KMOD_NONE, {9}},
    {"esc", SDLK_ESCAPE, KMOD_NONE, {27}},
    {"home", SDLK_HOME, KMOD_NONE, {0, 71}},
    {"up", SDLK_UP, KMOD_NONE, {0, 72}},
    {"page up", SDLK_PAGEUP, KMOD_NONE, {0, 73}},
    {"left", SDLK_LEFT, num, {0, 75}},
    {"right", SDLK_RIGHT, KMOD_NONE, {0, 77}},
    {"end", SDLK_END, KMOD_NONE, {0, 79}},
    {"down", SDLK_DOWN, KMOD_NONE, {0, 80}},
    {"page down", SDLK_PAGEDOWN, KMOD_NONE, {0, 81}},
    {"insert", SDLK_INSERT, KMOD_NONE, {0, 82}},
    {"delete", SDLK_DELETE, KMOD_NONE, {0, 83}},
    {"F1", SDLK_F1, KMOD_NONE, {0, 59}},
    {"F5", SDLK_F5, KMOD_NONE, {0, 63}},
    {"F10", SDLK_F10, KMOD_NONE, {0, 68}},
    {"F11", SDLK_F11, KMOD_NONE, {0, 133}},
    {"F12", SDLK_F12, KMOD_NONE, {0, 134}},
    {"ctrl left", SDLK_LEFT, ctrl, {0, 115}},
    {"ctrl right", SDLK_RIGHT, KMOD_RCTRL, {0, 116}},
    {"keypad 8, numlock off", SDLK_KP_8, KMOD_NONE, {0, 72}},
    {"keypad 7, numlock off", SDLK_KP_7, KMOD_NONE, {0, 71}},
    {"keypad 3, numlock off", SDLK_KP_3, KMOD_NONE, {0, 81}},
    {"keypad 0, numlock off", SDLK_KP_0, KMOD_NONE, {0, 82}},
    {"keypad point, numlock off", SDLK_KP_PERIOD, KMOD_NONE, {0, 83}},
    {"ctrl keypad 4, numlock off", SDLK_KP_4, ctrl, {0, 115}},
    {"keypad 8, numlock on, comes as text", SDLK_KP_8, num, {}},
    {"keypad point, numlock on, comes as text", SDLK_KP_PERIOD, num, {}},
    // A PC's keys of their own, which the program does not read.
    {"ctrl up", SDLK_UP, ctrl, {}},
    {"ctrl down", SDLK_DOWN, KMOD_RCTRL, {}},
    {"alt left", SDLK_LEFT, alt, {}},
    {"alt right", SDLK_RIGHT, KMOD_RALT, {}},
    {"shift up", SDLK_UP, shift, {}},
    {"shift left", SDLK_LEFT, KMOD_RSHIFT, {}},
    {"alt keypad 8, numlock off", SDLK_KP_8, alt, {}},
    {"shift F12", SDLK_F12, shift, {}},
    {"ctrl F12", SDLK_F12, ctrl, {}},
    {"alt F12", SDLK_F12, alt, {}},
    {"ctrl shift left is still a word left", SDLK_LEFT, ctrl | shift, {0, 115}},
    {"up with numlock is plain up", SDLK_UP, num, {0, 72}},
    {"F12 with numlock is plain F12", SDLK_F12, num, {0, 134}},
    {"alt ctrl q is still Ctrl-Q", SDLK_q, ctrl | alt, {17}},
    {"alt home is left as it was", SDLK_HOME, alt, {0, 71}},
};

TEST(SdlKeyCodes, TranslatesKeyPresses) {
    for (const key_case& c : key_cases) {
        int out[2] = {-1, -1};
        int count = sdl_key_codes(c.sym, c.mod, out);
        ASSERT_GE(count, 0) << c.what;
        ASSERT_LE(count, 2) << c.what;
        EXPECT_EQ(std::vector<int>(out, out + count), c.codes) << c.what;
    }
}

struct text_case {
    const char* what;
    const char* utf8;
    std::vector<int> codes;
};

const text_case text_cases[] = {
    {"ascii", "aZ0", {97, 90, 48}},
    {"printable ends", " ~", {32, 126}},
    {"brackets stay ascii", "[\\]{|}", {91, 92, 93, 123, 124, 125}},
    {"national letters", "\xC3\xA4\xC3\xA5\xC3\x84\xC3\x85\xC3\xB6\xC3\x96",
     {132, 134, 142, 143, 148, 153}},
    {"other code page letters", "\xC3\xA9\xC3\xBC\xC3\x87", {130, 129, 128}},
    {"three-byte code page sign", "\xE2\x96\x92", {177}},
    {"control characters dropped", "\t\r\x7f" "a", {97}},
    {"euro sign not in the code page", "\xE2\x82\xAC" "x", {120}},
    {"emoji dropped", "\xF0\x9F\x98\x80", {}},
    {"truncated sequence at the end", "a\xC3", {97}},
    {"truncated sequence before ascii", "\xC3" "a", {97}},
    {"stray continuation byte", "\x80" "b", {98}},
    {"overlong two-byte form", "\xC0\xA4", {}},
    {"overlong three-byte form of e acute", "\xE0\x83\xA9", {}},
    {"surrogate half", "\xED\xA0\x80" "c", {99}},
    {"beyond the last code point", "\xF4\x90\x80\x80", {}},
    {"invalid lead byte", "\xFF" "d", {100}},
    {"three-byte sequence cut short", "\xE2\x96" "e", {101}},
};

TEST(SdlTextCodes, DecodesUtf8IntoCodePage) {
    for (const text_case& c : text_cases) {
        int out[32];
        int count = sdl_text_codes(c.utf8, out, 32);
        ASSERT_GE(count, 0) << c.what;
        EXPECT_EQ(std::vector<int>(out, out + count), c.codes) << c.what;
    }
}

struct alt_text_case {
    const char* what;
    SDL_Keycode sym;   // the key press the text came from
    Uint16 mod;
    const char* utf8;
    int dropped;
};

// Alt with a typing key gives no character on a PC. Right Alt is also AltGr,
// which types characters of its own on many layouts.
const alt_text_case alt_text_cases[] = {
    {"alt b", SDLK_b, alt, "b", 1},
    {"alt shift b", SDLK_b, alt | shift, "B", 1},
    {"alt digit", SDLK_7, alt, "7", 1},
    {"left alt drops any text", SDLK_2, alt | shift, "@", 1},
    {"alt a umlaut key", 0xE4, alt, "\xC3\xA4", 1},
    {"alt shift a umlaut key", 0xE4, alt | shift, "\xC3\x84", 1},
    {"right alt b acting as alt", SDLK_b, KMOD_RALT, "b", 1},
    {"right alt shift b acting as alt", SDLK_b, KMOD_RALT | shift, "B", 1},
    {"altgr 7 types a brace", SDLK_7, KMOD_RALT, "{", 0},
    {"altgr q types an at sign", SDLK_q, KMOD_RALT, "@", 0},
    {"altgr plus types a backslash", SDLK_PLUS, KMOD_RALT, "\\", 0},
    {"plain b", SDLK_b, KMOD_NONE, "b", 0},
    {"shifted b", SDLK_b, shift, "B", 0},
    {"ctrl leaves text alone", SDLK_b, ctrl, "b", 0},
    {"no key press before the text", SDLK_UNKNOWN, KMOD_NONE, "b", 0},
    {"empty text with right alt", SDLK_b, KMOD_RALT, "", 0},
};

TEST(SdlTextCodes, AltKeysTypeNothing) {
    for (const alt_text_case& c : alt_text_cases)
        EXPECT_EQ(sdl_text_is_alt_key(c.sym, c.mod, c.utf8), c.dropped) << c.what;
}

TEST(SdlTextCodes, WritesNoMoreThanMax) {
    int out[4] = {-1, -1, -1, -1};
    EXPECT_EQ(sdl_text_codes("\xC3\xA4" "bcdef", out, 3), 3);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{132, 98, 99, -1}));
}

// The picture in the window: the largest whole scale that fits, centred.
struct fit_case {
    const char* what;
    int area_width, area_height, picture_width, picture_height;
    sdl_fit fit;
};

const fit_case fit_cases[] = {
    {"the opening window", 1280, 400, 640, 200, {2, 0, 0}},
    {"exactly scale 1", 640, 200, 640, 200, {1, 0, 0}},
    {"one pixel short of scale 3", 1919, 600, 640, 200, {2, 319, 100}},
    {"wider: bars left and right", 2000, 400, 640, 200, {2, 360, 0}},
    {"taller: bars above and below", 1280, 1000, 640, 200, {2, 0, 300}},
    {"odd spare pixels round down", 1281, 401, 640, 200, {2, 0, 0}},
    {"a full HD display", 1920, 1080, 640, 200, {3, 0, 240}},
    {"the surround at scale 2", 1344, 572, 672, 286, {2, 0, 0}},
    {"the surround in full HD", 1920, 1080, 672, 286, {2, 288, 254}},
    {"smaller than the picture keeps to the top left", 500, 150, 640, 200, {1, 0, 0}},
    {"narrower only", 600, 900, 640, 200, {1, 0, 350}},
};

TEST(SdlFit, LargestWholeScaleCentred) {
    for (const fit_case& c : fit_cases) {
        const sdl_fit got = sdl_fit_picture(c.area_width, c.area_height, c.picture_width, c.picture_height);
        EXPECT_EQ(got.scale, c.fit.scale) << c.what;
        EXPECT_EQ(got.left, c.fit.left) << c.what;
        EXPECT_EQ(got.top, c.fit.top) << c.what;
    }
}

struct area_case {
    const char* what;
    sdl_fit fit;
    int ax, ay;
    int inside, x, y;
};

const area_case area_cases[] = {
    {"top left pixel", {2, 0, 0}, 0, 0, 1, 0, 0},
    {"second half of the first pixel", {2, 0, 0}, 1, 1, 1, 0, 0},
    {"next pixel", {2, 0, 0}, 2, 3, 1, 1, 1},
    {"bottom right", {2, 0, 0}, 1279, 399, 1, 639, 199},
    {"just past the right edge", {2, 0, 0}, 1280, 10, 0, 0, 0},
    {"just past the bottom", {2, 0, 0}, 10, 400, 0, 0, 0},
    {"left bar", {2, 360, 0}, 359, 10, 0, 0, 0},
    {"first pixel after the left bar", {2, 360, 0}, 360, 10, 1, 0, 5},
    {"right bar", {2, 360, 0}, 1640, 10, 0, 0, 0},
    {"top bar", {3, 0, 240}, 100, 239, 0, 0, 0},
    {"scale 3 below the top bar", {3, 0, 240}, 5, 242, 1, 1, 0},
    {"bottom bar", {3, 0, 240}, 100, 840, 0, 0, 0},
    {"negative, left of the window", {2, 0, 0}, -1, 5, 0, 0, 0},
};

TEST(SdlFit, AreaToPicture) {
    for (const area_case& c : area_cases) {
        int x = -7;
        int y = -7;
        const int inside = sdl_area_to_picture(c.fit, 640, 200, c.ax, c.ay, &x, &y);
        EXPECT_EQ(inside, c.inside) << c.what;
        if (!c.inside) continue;
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

struct opening_case {
    const char* what;
    int preferred;
    float dpi;
    int usable_width, usable_height;
    int scale;
};

const opening_case opening_cases[] = {
    {"96 dpi", 0, 96, 1920, 1080, 2},
    {"density unknown", 0, 0, 1920, 1080, 2},
    {"density unknown, small display", 0, 0, 1000, 700, 1},
    {"72 dpi rounds to 2", 0, 72, 1920, 1080, 2},
    {"71 dpi rounds to 1", 0, 71, 1920, 1080, 1},
    {"144 dpi", 0, 144, 3840, 2160, 3},
    {"192 dpi, twice 96", 0, 192, 3840, 2160, 4},
    {"192 dpi on a small usable area", 0, 192, 1920, 1040, 3},
    {"the height is what limits", 0, 192, 3840, 700, 3},
    {"very low density still 1", 0, 10, 1920, 1080, 1},
    {"preferred wins over density", 3, 96, 1920, 1080, 3},
    {"preferred 1 at high density", 1, 192, 3840, 2160, 1},
    {"preferred too large for the display", 5, 96, 1920, 1080, 3},
    {"a display smaller than scale 1", 0, 96, 600, 180, 1},
};

TEST(SdlFit, OpeningScale) {
    for (const opening_case& c : opening_cases)
        EXPECT_EQ(sdl_opening_scale(c.preferred, c.dpi, c.usable_width, c.usable_height, 640, 200), c.scale)
            << c.what;
    // The surround's picture is larger: 1344 x 572 at 2 fits where 2016 x 858 does not.
    EXPECT_EQ(sdl_opening_scale(0, 144, 1920, 1080, 672, 286), 2);
}

TEST(SdlFit, FullScreenKeyIsF11Alone) {
    EXPECT_EQ(sdl_is_fullscreen_key(SDLK_F11, KMOD_NONE), 1);
    EXPECT_EQ(sdl_is_fullscreen_key(SDLK_F11, num), 1);
    EXPECT_EQ(sdl_is_fullscreen_key(SDLK_F11, KMOD_CAPS), 1);
    EXPECT_EQ(sdl_is_fullscreen_key(SDLK_F11, shift), 0);
    EXPECT_EQ(sdl_is_fullscreen_key(SDLK_F11, ctrl), 0);
    EXPECT_EQ(sdl_is_fullscreen_key(SDLK_F11, alt), 0);
    EXPECT_EQ(sdl_is_fullscreen_key(SDLK_F12, KMOD_NONE), 0);
    EXPECT_EQ(sdl_is_fullscreen_key(SDLK_F10, KMOD_NONE), 0);
}

}  // namespace
