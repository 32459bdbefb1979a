// The program's display: gfx_frame in an SDL2 window, keys from its events,
// the program's exit. Before the window opens, keys come from the console.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <signal.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/sdl_keys.h"
#include "platform/video.h"

// ---------------------------------------------------------------------------
// State

namespace {

constexpr int window_scale = 2;   // whole factor, so every pixel stays square
constexpr int pending_capacity = 64;   // one text event gives at most 32 codes
constexpr int display_tries = 4;       // a busy X server can refuse a connection for a moment
constexpr Uint32 display_retry_ms = 250;
// The largest window, the size of the largest screens made: X lets a client
// make a window up to 32767 pixels square, and drawing one that large aborts
// inside the X library.
constexpr int window_max_width = 7680;
constexpr int window_max_height = 4320;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
Uint32 frame_pixels[GFX_HEIGHT][GFX_WIDTH];

// Codes already translated but not yet handed out, oldest first.
int pending_codes[pending_capacity];
int pending_first = 0;
int pending_count = 0;

// Set by a close or a termination signal, until the program takes it up.
bool quit_requested = false;
// The display is gone: the quit request stays, and nothing is drawn or
// destroyed any more (every call into X would fail again).
bool display_lost = false;

// The last key press, whose text input may still follow: Alt makes it a key
// without a character.
SDL_Keycode pressed_sym = SDLK_UNKNOWN;
Uint16 pressed_mod = 0;

struct sigaction hangup_before {};
bool hangup_handled = false;
struct sigaction quit_before {};
bool quit_handled = false;

}  // namespace

// ---------------------------------------------------------------------------
// Window

static void destroy_window() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

// Copies SDL's reason before cleaning up, which may replace it.
static int fail_open(char* err, std::size_t err_size) {
    if (err != nullptr && err_size > 0) std::snprintf(err, err_size, "%s", SDL_GetError());
    destroy_window();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}

// SDL's own words name the drivers it tried ("x11,KMSDRM not available");
// the user needs to hear that there is no display.
static int fail_no_display(char* err, std::size_t err_size) {
    const char* display = std::getenv("DISPLAY");
    if (err != nullptr && err_size > 0) {
        if (display == nullptr || display[0] == '\0')
            std::snprintf(err, err_size, "No display could be opened; DISPLAY is not set.");
        else
            std::snprintf(err, err_size, "No display could be opened at DISPLAY=%s.", display);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
}

// Wayland is tried only in a Wayland session: elsewhere its library prints
// complaints of its own about XDG_RUNTIME_DIR on the console.
static const char* display_drivers() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && wayland[0] != '\0' ? "x11,wayland,KMSDRM" : "x11,KMSDRM";
}

// SDL turns SIGINT and SIGTERM into a quit event. A hang-up, the terminal the
// program was started from going away, means the same, and so does SIGQUIT
// (Ctrl-\ in the terminal): both are passed on as SIGTERM, so they leave
// through the same quit request instead of ending the program with its
// changes unsaved. raise is safe inside a signal handler.
static void pass_on_as_termination(int) {
    raise(SIGTERM);
}

static void pass_on(int signal_number, struct sigaction* before, bool* handled) {
    struct sigaction action {};
    action.sa_handler = pass_on_as_termination;
    sigemptyset(&action.sa_mask);
    if (sigaction(signal_number, nullptr, before) != 0) return;
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (before->sa_handler != SIG_DFL) return;
    *handled = sigaction(signal_number, &action, nullptr) == 0;
}

static void handle_hangup() {
    pass_on(SIGHUP, &hangup_before, &hangup_handled);
    pass_on(SIGQUIT, &quit_before, &quit_handled);
}

static void restore_hangup() {
    if (hangup_handled) sigaction(SIGHUP, &hangup_before, nullptr);
    if (quit_handled) sigaction(SIGQUIT, &quit_before, nullptr);
    hangup_handled = false;
    quit_handled = false;
}

// ---------------------------------------------------------------------------
// The display going away

static void lose_display() {
    display_lost = true;
    quit_requested = true;
}

// Xlib ends the program when a connection to the X server breaks, right
// after its error handler returns. While the program waits for an event or
// presents a frame, the handler does not return: it jumps back out of SDL
// to the caller, which takes the lasting quit request. SDL's connections are
// never used again, so what they were doing is of no account.
std::jmp_buf display_escape;
bool escape_armed = false;

static int x_connection_broken(Display*) {
    lose_display();
    if (escape_armed) {
        escape_armed = false;
        std::longjmp(display_escape, 1);
    }
    return 0;
}

// Elsewhere the main connection's exit is turned into the quit request, and
// the SDL_QUIT pushed here ends any wait for an event.
static void x_connection_lost(Display*, void*) {
    lose_display();
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

static void watch_the_display() {
    XSetIOErrorHandler(x_connection_broken);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorExitHandler(info.info.x11.display, x_connection_lost, nullptr);
}

int video_lost() { return display_lost ? 1 : 0; }

static int create_window() {
    window = SDL_CreateWindow("TOVREK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              GFX_WIDTH * window_scale, GFX_HEIGHT * window_scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return 0;
    // A window manager keeps to it; without one, video_present shrinks it.
    SDL_SetWindowMaximumSize(window, window_max_width, window_max_height);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) return 0;
    // Letterboxed at a whole multiple, whatever size the window is given.
    if (SDL_RenderSetLogicalSize(renderer, GFX_WIDTH, GFX_HEIGHT) != 0) return 0;
    if (SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0) return 0;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                GFX_WIDTH, GFX_HEIGHT);
    return texture != nullptr ? 1 : 0;
}

int video_open(char* err, std::size_t err_size) {
    if (window != nullptr) return 1;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Set but empty names no driver: SDL would then try every one it has,
    // the invisible off-screen one among them, so it counts as not set.
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (named != nullptr && named[0] == '\0') unsetenv("SDL_VIDEODRIVER");
    // Without a display SDL would fall back to an invisible off-screen window
    // that no key can reach; only real displays count, unless SDL_VIDEODRIVER
    // in the environment names another driver.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, display_drivers(), SDL_HINT_DEFAULT);
    // A display that is really missing fails every try, a quarter of a
    // second apart; a loaded one that refused once is given another chance.
    for (int attempt = 1; SDL_Init(SDL_INIT_VIDEO) != 0; ++attempt) {
        if (attempt == display_tries) return fail_no_display(err, err_size);
        SDL_Delay(display_retry_ms);
    }
    if (!create_window()) return fail_open(err, err_size);
    handle_hangup();
    display_lost = false;
    watch_the_display();
    pending_count = 0;
    quit_requested = false;
    pressed_sym = SDLK_UNKNOWN;
    SDL_StartTextInput();
    video_present();
    return 1;
}

void video_close() {
    if (window == nullptr) return;
    if (display_lost) {
        // Nothing of the window can be reached any more: it is only forgotten.
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        restore_hangup();
        pending_count = 0;
        return;
    }
    SDL_StopTextInput();
    destroy_window();
    restore_hangup();
    pending_count = 0;
    // The program opens the display again for its next library.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ---------------------------------------------------------------------------
// Presenting

static Uint32 colour_pixel(int colour) {
    const std::uint8_t* rgb = gfx_palette[colour & 15];
    return 0xFF000000u | (Uint32(rgb[0]) << 16) | (Uint32(rgb[1]) << 8) | Uint32(rgb[2]);
}

static void convert_frame() {
    Uint32 colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = colour_pixel(i);
    colours[0] = colour_pixel(gfx_bk_color);   // value 0 is the background
    for (int y = 0; y < GFX_HEIGHT; ++y)
        for (int x = 0; x < GFX_WIDTH; ++x) frame_pixels[y][x] = colours[gfx_frame[y][x] & 15];
}

// A window made larger than the maximum from outside is shrunk, and nothing
// is drawn until it is back within it.
static int window_too_large() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width <= window_max_width && height <= window_max_height) return 0;
    SDL_SetWindowSize(window, std::min(width, window_max_width), std::min(height, window_max_height));
    SDL_GetWindowSize(window, &width, &height);
    return width > window_max_width || height > window_max_height;
}

static void present_frame();

void video_present() {
    if (renderer == nullptr || display_lost) return;
    if (escape_armed) {   // inside the event wait, whose escape holds
        present_frame();
        return;
    }
    if (setjmp(display_escape) != 0) return;   // the display went away meanwhile
    escape_armed = true;
    present_frame();
    escape_armed = false;
}

static void present_frame() {
    if (window_too_large()) return;
    convert_frame();
    SDL_UpdateTexture(texture, nullptr, frame_pixels, GFX_WIDTH * static_cast<int>(sizeof(Uint32)));
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

// ---------------------------------------------------------------------------
// Keyboard

static void push_codes(const int* codes, int count) {
    for (int i = 0; i < count && pending_count < pending_capacity; ++i) {
        pending_codes[(pending_first + pending_count) % pending_capacity] = codes[i];
        ++pending_count;
    }
}

static int pop_code() {
    int code = pending_codes[pending_first];
    pending_first = (pending_first + 1) % pending_capacity;
    --pending_count;
    return code;
}

static bool needs_redraw(const SDL_WindowEvent& event) {
    return event.event == SDL_WINDOWEVENT_EXPOSED || event.event == SDL_WINDOWEVENT_RESIZED ||
           event.event == SDL_WINDOWEVENT_SIZE_CHANGED;
}

// Text input is judged by the key press it came from, not by the keyboard's
// state when the event is taken from the queue.
static int text_event_codes(const char* text, int* codes) {
    int count = 0;
    if (!sdl_text_is_alt_key(pressed_sym, pressed_mod, text))
        count = sdl_text_codes(text, codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    pressed_sym = SDLK_UNKNOWN;
    return count;
}

// Handles one event; returns 1 when it produced key codes or a quit request.
static int handle_event(const SDL_Event& event) {
    int codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    int count = 0;
    switch (event.type) {
    case SDL_QUIT:
        // Closing the window, SIGINT, SIGTERM, SIGHUP or SIGQUIT passed on as
        // SIGTERM, or the display lost.
        quit_requested = true;
        return 1;
    case SDL_WINDOWEVENT:
        if (needs_redraw(event.window)) video_present();
        break;
    case SDL_KEYDOWN:
        pressed_sym = event.key.keysym.sym;
        pressed_mod = event.key.keysym.mod;
        count = sdl_key_codes(event.key.keysym.sym, event.key.keysym.mod, codes);
        break;
    case SDL_KEYUP:
        pressed_sym = SDLK_UNKNOWN;
        break;
    case SDL_TEXTINPUT:
        count = text_event_codes(event.text.text, codes);
        break;
    default:
        break;
    }
    push_codes(codes, count);
    return count > 0 ? 1 : 0;
}

static int console_key() {
    int key = con_wait_key();
    return key < 0 ? KEY_CTRL_Q : key;
}

// Events until one gives a key or a quit request.
static int wait_for_key() {
    if (display_lost) return KEY_QUIT_REQUEST;
    if (setjmp(display_escape) != 0) return KEY_QUIT_REQUEST;   // the display went away in the wait
    escape_armed = true;
    for (;;) {
        SDL_Event event;
        // A failed wait would fail again at once: the display is as good as
        // gone, and waiting on would spin.
        if (SDL_WaitEvent(&event) == 0) lose_display();
        int got = display_lost || handle_event(event);
        if (!got) continue;
        escape_armed = false;
        if (display_lost) return KEY_QUIT_REQUEST;
        return pending_count > 0 ? pop_code() : KEY_QUIT_REQUEST;
    }
}

// Only a read that waits for the window's next key shows the frame first.
void video_present_before_key() {
    if (pending_count > 0 || quit_requested || window == nullptr) return;
    video_present();
}

int kbd_getch() {
    if (pending_count > 0) return pop_code();
    if (quit_requested) return KEY_QUIT_REQUEST;
    if (window == nullptr) return console_key();
    return wait_for_key();
}

// The events queued so far, none waited for.
int kbd_key_waiting() {
    if (pending_count > 0 || quit_requested || display_lost) return 1;
    if (window == nullptr) return 0;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (handle_event(event)) return 1;
    }
    return 0;
}

// A lost display is a quit request that stays.
void kbd_clear_quit_request() {
    if (!display_lost) quit_requested = false;
}

// ---------------------------------------------------------------------------
// Mouse and window size

namespace {
bool mouse_taken = false;
mouse_press last_mouse{0, -1, -1};
}  // namespace

void kbd_take_mouse(int on) { mouse_taken = on != 0; }
mouse_press kbd_mouse() { return last_mouse; }
void video_prefer_scale(int) {}
int video_scale() { return window != nullptr ? window_scale : 0; }
void video_toggle_fullscreen() {}

// ---------------------------------------------------------------------------
// Exit

void sys_exit(int status) {
    video_close();
    std::exit(status);
}
