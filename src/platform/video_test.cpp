// The test backend's display, keyboard, clock and console: no window, keys
// from a script, a fixed time of day, in-memory console streams.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/test_backend.h"
#include "platform/video.h"

// ---------------------------------------------------------------------------
// State

namespace {

// One scripted code. A named extended key is queued as its 0 and then its
// scan code marked as the second half, which the real keyboard hands out
// without waiting (and so without presenting).
struct scripted_key {
    int code;
    bool second_half;
    mouse_press mouse;   // for KEY_MOUSE
};

std::deque<scripted_key> key_queue;
int clock_hours = 12;
int clock_minutes = 34;
int clock_seconds = 56;
std::string video_failure;
bool video_fails = false;
int frames_presented = 0;
bool quit_requested = false;
bool display_lost = false;   // a scripted {LOST}: the display went away
constexpr int KEY_DISPLAY_LOST = 257;   // in the script only: kbd_getch turns it into the lasting quit request
bool mouse_taken = false;
mouse_press last_mouse{0, -1, -1};
int scale_preferred = 0;
int fullscreen_toggles = 0;

// The console streams the backend owns, with the storage behind them.
std::FILE* owned_in = nullptr;
std::FILE* owned_out = nullptr;
char* out_data = nullptr;
std::size_t out_size = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Console streams

static void close_console_input() {
    if (owned_in == nullptr) return;
    std::fclose(owned_in);
    owned_in = nullptr;
}

static void close_console_output() {
    if (owned_out == nullptr) return;
    std::fclose(owned_out);
    owned_out = nullptr;
    std::free(out_data);
    out_data = nullptr;
    out_size = 0;
}

static void fail_backend(const char* what) {
    std::fprintf(stderr, "test backend: %s\n", what);
    std::abort();
}

void test_console_input(const std::string& text) {
    close_console_input();
    // A temporary file rather than a memory stream: it reads back exactly the
    // bytes given, including none at all.
    owned_in = std::tmpfile();
    if (owned_in == nullptr) fail_backend("cannot create the console input stream");
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), owned_in) != text.size())
        fail_backend("cannot write the console input stream");
    std::rewind(owned_in);
    con_in = owned_in;
}

static void open_console_output() {
    close_console_output();
    owned_out = open_memstream(&out_data, &out_size);
    if (owned_out == nullptr) fail_backend("cannot create the console output stream");
    con_out = owned_out;
}

std::string test_console_output() {
    if (owned_out == nullptr) return std::string();
    std::fflush(owned_out);
    return std::string(out_data, out_size);
}

// ---------------------------------------------------------------------------
// Reset and settings

// The script's keys are all typed at once; only a test that says so has
// them typed while the program works (test_keys_typed_ahead).
static bool keys_typed_ahead = false;

void test_backend_reset() {
    key_queue.clear();
    keys_typed_ahead = false;
    clock_hours = 12;
    clock_minutes = 34;
    clock_seconds = 56;
    video_fails = false;
    video_failure.clear();
    frames_presented = 0;
    quit_requested = false;
    display_lost = false;
    mouse_taken = false;
    last_mouse = mouse_press{0, -1, -1};
    scale_preferred = 0;
    fullscreen_toggles = 0;
    test_console_input(std::string());
    open_console_output();
}

void test_set_time(int hours, int minutes, int seconds) {
    clock_hours = hours;
    clock_minutes = minutes;
    clock_seconds = seconds;
}

void test_fail_video(const char* reason) {
    video_fails = reason != nullptr;
    video_failure = reason != nullptr ? reason : "";
}

int test_frames_presented() {
    return frames_presented;
}

// ---------------------------------------------------------------------------
// Key script

namespace {

struct named_key {
    const char* name;
    int code;       // the plain code, or the scan code when extended
    bool extended;
};

const named_key named_keys[] = {
    {"ENTER", KEY_ENTER, false},      {"ESC", KEY_ESC, false},
    {"BS", KEY_BACKSPACE, false},     {"TAB", KEY_TAB, false},
    {"SPACE", KEY_SPACE, false},      {"UP", SCAN_UP, true},
    {"DOWN", SCAN_DOWN, true},        {"LEFT", SCAN_LEFT, true},
    {"RIGHT", SCAN_RIGHT, true},      {"HOME", SCAN_HOME, true},
    {"END", SCAN_END, true},          {"INS", SCAN_INS, true},
    {"DEL", SCAN_DEL, true},          {"PGUP", SCAN_PGUP, true},
    {"PGDN", SCAN_PGDN, true},        {"CTRL-LEFT", SCAN_CTRL_LEFT, true},
    {"CTRL-RIGHT", SCAN_CTRL_RIGHT, true}, {"F11", SCAN_F11, true},
    {"F12", SCAN_F12, true},
};

}  // namespace

static void queue_code(int code, bool second_half) {
    if (code < 0 || code > 255) {
        std::fprintf(stderr, "test backend: key code %d is not 0..255\n", code);
        std::abort();
    }
    key_queue.push_back(scripted_key{code, second_half, mouse_press{0, -1, -1}});
}

static void queue_extended(int scan) {
    queue_code(KEY_EXTENDED, false);
    queue_code(scan, true);
}

[[noreturn]] static void bad_key_name(const std::string& script, const std::string& name) {
    std::fprintf(stderr, "test backend: unknown key {%s} in key script \"%s\"\n", name.c_str(),
                 script.c_str());
    std::abort();
}

// Reads a decimal number 0..255 that is all of text, or -1.
static int parse_code(const std::string& text) {
    if (text.empty() || text.size() > 3) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? value : -1;
}

// A signed decimal number that is all of text; 0 when it is not one.
static int parse_signed(const std::string& text, int* value) {
    std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() - i > 5) return 0;
    int magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    *value = text[0] == '-' ? -magnitude : magnitude;
    return 1;
}

// {CLICK X,Y}, {RCLICK X,Y}, {WHEEL-UP}, {WHEEL-DOWN}; 0 when name is none of them.
static int queue_mouse(const std::string& name) {
    mouse_press press{0, -1, -1};
    if (name == "WHEEL-UP") press.button = MOUSE_WHEEL_UP;
    if (name == "WHEEL-DOWN") press.button = MOUSE_WHEEL_DOWN;
    std::string place;
    if (name.compare(0, 6, "CLICK ") == 0) {
        press.button = MOUSE_LEFT;
        place = name.substr(6);
    }
    if (name.compare(0, 7, "RCLICK ") == 0) {
        press.button = MOUSE_RIGHT;
        place = name.substr(7);
    }
    if (press.button == 0) return 0;
    if (press.button == MOUSE_LEFT || press.button == MOUSE_RIGHT) {
        std::size_t comma = place.find(',');
        if (comma == std::string::npos || !parse_signed(place.substr(0, comma), &press.x) ||
            !parse_signed(place.substr(comma + 1), &press.y))
            return 0;
    }
    key_queue.push_back(scripted_key{KEY_MOUSE, false, press});
    return 1;
}

// Queues the key called name; 0 when no key has that name.
static int queue_named_key(const std::string& name) {
    for (const named_key& key : named_keys) {
        if (name != key.name) continue;
        if (key.extended) queue_extended(key.code);
        else queue_code(key.code, false);
        return 1;
    }
    if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
        queue_extended(SCAN_F1 + (name[1] - '1'));
        return 1;
    }
    if (name == "F10") {
        queue_extended(SCAN_F10);
        return 1;
    }
    if (name == "QUIT") {
        key_queue.push_back(scripted_key{KEY_QUIT_REQUEST, false, mouse_press{0, -1, -1}});
        return 1;
    }
    if (name == "LOST") {
        key_queue.push_back(scripted_key{KEY_DISPLAY_LOST, false, mouse_press{0, -1, -1}});
        return 1;
    }
    if (queue_mouse(name)) return 1;
    if (name.size() == 6 && name.compare(0, 5, "CTRL-") == 0 && name[5] >= 'A' && name[5] <= 'Z') {
        queue_code(KEY_CTRL_A + (name[5] - 'A'), false);
        return 1;
    }
    if (name.size() > 1 && name[0] == '#') {
        int code = parse_code(name.substr(1));
        if (code < 0) return 0;
        queue_code(code, false);
        return 1;
    }
    return 0;
}

// Keys are added behind those still waiting, so a test may script in pieces.
void test_keys(const std::string& script) {
    std::size_t i = 0;
    while (i < script.size()) {
        char c = script[i];
        if (c != '{') {
            queue_code(static_cast<unsigned char>(c), false);
            ++i;
            continue;
        }
        if (i + 1 < script.size() && script[i + 1] == '{') {
            queue_code('{', false);
            i += 2;
            continue;
        }
        std::size_t close = script.find('}', i + 1);
        if (close == std::string::npos) bad_key_name(script, script.substr(i + 1) + " (no closing brace)");
        std::string name = script.substr(i + 1, close - i - 1);
        if (!queue_named_key(name)) bad_key_name(script, name);
        i = close + 1;
    }
}

void test_key_codes(const std::vector<int>& codes) {
    for (int code : codes) queue_code(code, false);
}

std::size_t test_keys_left() {
    return key_queue.size();
}

// ---------------------------------------------------------------------------
// Display, keyboard, clock, exit

int video_open(char* err, std::size_t err_size) {
    if (!video_fails) return 1;
    if (err != nullptr && err_size > 0) std::snprintf(err, err_size, "%s", video_failure.c_str());
    video_fails = false;
    video_failure.clear();
    return 0;
}

void video_close() {}

void video_present() {
    ++frames_presented;
}

// Every read but a quit request and the second half of an extended key
// stands for a wait, the script's end included.
void video_present_before_key() {
    if (quit_requested) return;
    if (!key_queue.empty() && key_queue.front().second_half) return;
    video_present();
}

void kbd_take_mouse(int on) { mouse_taken = on != 0; }
mouse_press kbd_mouse() { return last_mouse; }
void video_prefer_scale(int scale) { scale_preferred = scale; }
int video_scale() { return 2; }
void video_toggle_fullscreen() { ++fullscreen_toggles; }
int test_scale_preferred() { return scale_preferred; }
int test_fullscreen_toggles() { return fullscreen_toggles; }
int test_mouse_taken() { return mouse_taken ? 1 : 0; }

// A scripted {QUIT} stands for closing the window: like the real keyboard,
// every read then gives the request until the program takes it up.
int kbd_getch() {
    if (quit_requested) return KEY_QUIT_REQUEST;
    if (!key_queue.empty() && key_queue.front().second_half) {
        int code = key_queue.front().code;
        key_queue.pop_front();
        return code;
    }
    // A mouse event nobody takes is let be, as the window lets it be.
    while (!mouse_taken && !key_queue.empty() && key_queue.front().code == KEY_MOUSE)
        key_queue.pop_front();
    if (key_queue.empty()) {
        std::fprintf(stderr, "test key script ran out\n");
        throw test_keys_exhausted{};
    }
    int code = key_queue.front().code;
    if (code == KEY_MOUSE) last_mouse = key_queue.front().mouse;
    key_queue.pop_front();
    if (code == KEY_DISPLAY_LOST) {
        display_lost = true;
        code = KEY_QUIT_REQUEST;
    }
    if (code == KEY_QUIT_REQUEST) quit_requested = true;
    return code;
}

void test_keys_typed_ahead(int on) { keys_typed_ahead = on != 0; }
int kbd_key_waiting() { return quit_requested || (keys_typed_ahead && !key_queue.empty()); }

// A lost display is a quit request that stays.
void kbd_clear_quit_request() {
    if (!display_lost) quit_requested = false;
}

int video_lost() { return display_lost ? 1 : 0; }

void sys_time_of_day(int* hours, int* minutes, int* seconds) {
    *hours = clock_hours;
    *minutes = clock_minutes;
    *seconds = clock_seconds;
}

void sys_exit(int status) {
    throw test_exit{status};
}
