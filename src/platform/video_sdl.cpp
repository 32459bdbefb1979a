// The program's display: gfx_frame in an SDL2 window (inside gfx_surround
// while that is shown), keys from its events, the program's exit. Before
// the window opens, keys come from the console.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <signal.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/sdl_keys.h"
#include "platform/video.h"

// ---------------------------------------------------------------------------
// State

namespace {

constexpr int default_scale = 2;   // whole factor, so every pixel stays square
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
// The picture as the texture takes it: the screen alone in the top left
// corner, or the whole surround with the screen in its place.
Uint32 frame_pixels[GFX_SURROUND_HEIGHT][GFX_SURROUND_WIDTH];
// Whether the window is sized for and shows the surround (gfx_surround_shown
// when it was last presented).
int surround_in_window = 0;
int preferred_scale = 0;   // video_prefer_scale's, 0: from the display's density

// Full screen (F11): by the window manager, or without one as a borderless
// window over the whole display; the window's place, size, scale and
// picture before, to go back to.
bool fullscreen = false;
bool fullscreen_borderless = false;
SDL_Rect windowed_place{0, 0, 0, 0};
int windowed_scale = default_scale;
int windowed_surround = 0;

// Mouse presses taken but not yet handed out, in the order of their
// KEY_MOUSE codes among the pending ones.
constexpr int mouse_capacity = 16;
mouse_press pending_mouse[mouse_capacity];
int mouse_first = 0;
int mouse_count = 0;
bool mouse_taken = false;
mouse_press last_mouse{0, -1, -1};
// A wheel turned with the pointer away from the picture has no pixel.
constexpr int no_pixel = -30000;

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

// A message sent to a window that is gone meanwhile (SDL wakes its own
// event wait with one, and a window manager's window can go at any time)
// harms nothing, but Xlib's own handler ends the program for it. Such an
// error is let pass; every other one goes to the handler there was before,
// which ends the program as Xlib does. Set before SDL starts, so that SDL's
// own handler hands its errors on to this one.
static XErrorHandler x_error_before = nullptr;
static bool x_error_handled = false;

static int x_protocol_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return x_error_before != nullptr ? x_error_before(display, error) : 0;
}

static void let_messages_to_gone_windows_pass() {
    if (x_error_handled) return;
    x_error_before = XSetErrorHandler(x_protocol_error);
    x_error_handled = true;
}

static void watch_the_display() {
    XSetIOErrorHandler(x_connection_broken);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorExitHandler(info.info.x11.display, x_connection_lost, nullptr);
}

int video_lost() { return display_lost ? 1 : 0; }

static int picture_width() { return surround_in_window ? GFX_SURROUND_WIDTH : GFX_WIDTH; }
static int picture_height() { return surround_in_window ? GFX_SURROUND_HEIGHT : GFX_HEIGHT; }

// Where the picture sits in the window's drawable area now, and at what scale.
static sdl_fit current_fit() {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) SDL_GetWindowSize(window, &width, &height);
    return sdl_fit_picture(width, height, picture_width(), picture_height());
}

// Gives the window the size of the picture at scale, in the window's own
// units (a high-density display may have more drawable pixels than those).
static void size_window_for(int scale) {
    int window_width = 0;
    int window_height = 0;
    int area_width = 0;
    int area_height = 0;
    SDL_GetWindowSize(window, &window_width, &window_height);
    if (SDL_GetRendererOutputSize(renderer, &area_width, &area_height) != 0 || area_width <= 0 ||
        area_height <= 0) {
        area_width = window_width;
        area_height = window_height;
    }
    const int width = picture_width() * scale * window_width / std::max(area_width, 1);
    const int height = picture_height() * scale * window_height / std::max(area_height, 1);
    SDL_SetWindowMinimumSize(window, picture_width() * window_width / std::max(area_width, 1),
                             picture_height() * window_height / std::max(area_height, 1));
    SDL_SetWindowSize(window, width, height);
}

// The surround turned on or off: the window keeps its scale and takes the
// new picture's size.
static void follow_surround() {
    const int shown = gfx_surround_shown ? 1 : 0;
    if (shown == surround_in_window) return;
    const int scale = current_fit().scale;
    surround_in_window = shown;
    if (!fullscreen) size_window_for(scale);
}

// The X display's density when SDL knows none (X servers without the
// outputs' physical sizes): the desktop's Xft.dpi setting, else the screen's
// size in pixels and millimetres. 0 when neither is known.
static float x_display_dpi() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    float dpi = 0;
    const char* resources = XResourceManagerString(display);
    const char* setting = resources != nullptr ? std::strstr(resources, "Xft.dpi:") : nullptr;
    if (setting != nullptr) dpi = static_cast<float>(std::atof(setting + std::strlen("Xft.dpi:")));
    const int screen = DefaultScreen(display);
    if (dpi <= 0 && DisplayWidthMM(display, screen) > 0)
        dpi = static_cast<float>(DisplayWidth(display, screen)) * 25.4f / static_cast<float>(DisplayWidthMM(display, screen));
    XCloseDisplay(display);
    return dpi;
}

// The scale the window opens at: the one preferred, else the display's
// density's; within the display's usable area either way.
static int opening_scale() {
    float dpi = 0;
    if (preferred_scale == 0 && SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) != 0) dpi = x_display_dpi();
    SDL_Rect usable{0, 0, window_max_width, window_max_height};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, window_max_width, window_max_height};
    return sdl_opening_scale(preferred_scale, dpi, usable.w, usable.h, picture_width(), picture_height());
}

static int create_window() {
    surround_in_window = gfx_surround_shown ? 1 : 0;
    const int scale = opening_scale();
    window = SDL_CreateWindow("TOVREK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              picture_width() * scale, picture_height() * scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return 0;
    // A window manager keeps to them; without one, video_present shrinks a
    // window too large.
    SDL_SetWindowMaximumSize(window, window_max_width, window_max_height);
    SDL_SetWindowMinimumSize(window, picture_width(), picture_height());
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) return 0;
    // Large enough for either picture; only the part in use is updated and shown.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                GFX_SURROUND_WIDTH, GFX_SURROUND_HEIGHT);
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
    let_messages_to_gone_windows_pass();
    for (int attempt = 1; SDL_Init(SDL_INIT_VIDEO) != 0; ++attempt) {
        if (attempt == display_tries) return fail_no_display(err, err_size);
        SDL_Delay(display_retry_ms);
    }
    if (!create_window()) return fail_open(err, err_size);
    handle_hangup();
    display_lost = false;
    watch_the_display();
    pending_count = 0;
    mouse_count = 0;
    fullscreen = false;
    fullscreen_borderless = false;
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
    // The window for the next library opens at the scale this one had.
    preferred_scale = video_scale();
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

// The screen goes to (left, top) of the picture; the surround, when shown,
// fills the rest.
static void convert_frame() {
    Uint32 colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = colour_pixel(i);
    colours[0] = colour_pixel(gfx_bk_color);   // value 0 is the background
    const int left = surround_in_window ? GFX_SCREEN_LEFT : 0;
    const int top = surround_in_window ? GFX_SCREEN_TOP : 0;
    if (surround_in_window) {
        for (int y = 0; y < GFX_SURROUND_HEIGHT; ++y)
            for (int x = 0; x < GFX_SURROUND_WIDTH; ++x) frame_pixels[y][x] = colours[gfx_surround[y][x] & 15];
    }
    for (int y = 0; y < GFX_HEIGHT; ++y)
        for (int x = 0; x < GFX_WIDTH; ++x) frame_pixels[top + y][left + x] = colours[gfx_frame[y][x] & 15];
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

// Letterboxed at the largest whole scale that fits, centred, whatever size
// the window is given.
static void present_frame() {
    follow_surround();
    if (window_too_large()) return;
    convert_frame();
    const SDL_Rect part{0, 0, picture_width(), picture_height()};
    SDL_UpdateTexture(texture, &part, frame_pixels, GFX_SURROUND_WIDTH * static_cast<int>(sizeof(Uint32)));
    const sdl_fit fit = current_fit();
    const SDL_Rect place{fit.left, fit.top, part.w * fit.scale, part.h * fit.scale};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, &part, &place);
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
    if (code == KEY_MOUSE && mouse_count > 0) {
        last_mouse = pending_mouse[mouse_first];
        mouse_first = (mouse_first + 1) % mouse_capacity;
        --mouse_count;
    }
    return code;
}

// A press is kept only while the mouse is taken and there is room for it.
static int push_mouse(int button, int x, int y) {
    if (!mouse_taken || mouse_count == mouse_capacity || pending_count == pending_capacity) return 0;
    pending_mouse[(mouse_first + mouse_count) % mouse_capacity] = mouse_press{button, x, y};
    ++mouse_count;
    const int code = KEY_MOUSE;
    push_codes(&code, 1);
    return 1;
}

// The screen's pixel under the window's point (wx, wy), through the
// drawable area's density, the picture's place and scale, and the screen's
// place in the surround; 0 over the bars around the picture.
static int screen_pixel_at(int wx, int wy, int* x, int* y) {
    int window_width = 1;
    int window_height = 1;
    int area_width = 0;
    int area_height = 0;
    SDL_GetWindowSize(window, &window_width, &window_height);
    if (SDL_GetRendererOutputSize(renderer, &area_width, &area_height) != 0) {
        area_width = window_width;
        area_height = window_height;
    }
    const int ax = wx * area_width / std::max(window_width, 1);
    const int ay = wy * area_height / std::max(window_height, 1);
    if (!sdl_area_to_picture(current_fit(), picture_width(), picture_height(), ax, ay, x, y)) return 0;
    if (surround_in_window) {
        *x -= GFX_SCREEN_LEFT;
        *y -= GFX_SCREEN_TOP;
    }
    return 1;
}

static int button_pressed(const SDL_MouseButtonEvent& event) {
    int button = 0;
    if (event.button == SDL_BUTTON_LEFT) button = MOUSE_LEFT;
    if (event.button == SDL_BUTTON_RIGHT) button = MOUSE_RIGHT;
    int x = 0;
    int y = 0;
    if (button == 0 || event.which == SDL_TOUCH_MOUSEID || !screen_pixel_at(event.x, event.y, &x, &y)) return 0;
    return push_mouse(button, x, y);
}

// Each notch of the wheel is a press of its own.
static int wheel_turned(const SDL_MouseWheelEvent& event) {
    int notches = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
    int wx = 0;
    int wy = 0;
    SDL_GetMouseState(&wx, &wy);
    int x = no_pixel;
    int y = no_pixel;
    if (!screen_pixel_at(wx, wy, &x, &y)) x = y = no_pixel;
    int got = 0;
    for (; notches > 0; --notches) got |= push_mouse(MOUSE_WHEEL_UP, x, y);
    for (; notches < 0; ++notches) got |= push_mouse(MOUSE_WHEEL_DOWN, x, y);
    return got;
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
        if (sdl_is_fullscreen_key(event.key.keysym.sym, event.key.keysym.mod)) {
            if (!event.key.repeat) video_toggle_fullscreen();
            break;
        }
        count = sdl_key_codes(event.key.keysym.sym, event.key.keysym.mod, codes);
        break;
    case SDL_MOUSEBUTTONDOWN:
        return button_pressed(event.button);
    case SDL_MOUSEWHEEL:
        return wheel_turned(event.wheel);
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

// A press the mouse was taken for and that is still waiting when the mouse
// is let go is dropped with it.
int kbd_getch() {
    for (;;) {
        const int code = pending_count > 0 ? pop_code() : -1;
        if (code == KEY_MOUSE && !mouse_taken) continue;
        if (code >= 0) return code;
        if (quit_requested) return KEY_QUIT_REQUEST;
        if (window == nullptr) return console_key();
        const int waited = wait_for_key();
        if (waited == KEY_MOUSE && !mouse_taken) continue;
        return waited;
    }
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

void kbd_take_mouse(int on) { mouse_taken = on != 0; }
mouse_press kbd_mouse() { return last_mouse; }
void video_prefer_scale(int scale) { preferred_scale = scale > 0 ? scale : 0; }

// In full screen, the scale the window will have again when it leaves it.
int video_scale() {
    if (window == nullptr || renderer == nullptr) return 0;
    return fullscreen ? windowed_scale : current_fit().scale;
}

// Whether a window manager runs: one that keeps to the freedesktop rules
// names its own window on the root window. Without one, nobody carries out
// a request for full screen.
static int window_manager_runs() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 1;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr) XFree(data);
    return status == Success && type != None && items > 0 ? 1 : 0;
}

static void enter_fullscreen() {
    windowed_scale = current_fit().scale;
    windowed_surround = surround_in_window;
    SDL_GetWindowPosition(window, &windowed_place.x, &windowed_place.y);
    SDL_GetWindowSize(window, &windowed_place.w, &windowed_place.h);
    fullscreen = true;
    fullscreen_borderless = !window_manager_runs();
    if (!fullscreen_borderless) {
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) return;
        fullscreen_borderless = true;
    }
    SDL_Rect display{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &display) != 0) {
        fullscreen = false;
        return;
    }
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, display.x, display.y);
    SDL_SetWindowSize(window, display.w, display.h);
}

// Back to the place and size before; when the surround was turned on or off
// meanwhile, to its new size at the scale before.
static void leave_fullscreen() {
    if (fullscreen_borderless)
        SDL_SetWindowBordered(window, SDL_TRUE);
    else
        SDL_SetWindowFullscreen(window, 0);
    fullscreen = false;
    fullscreen_borderless = false;
    SDL_SetWindowPosition(window, windowed_place.x, windowed_place.y);
    if (windowed_surround == surround_in_window)
        SDL_SetWindowSize(window, windowed_place.w, windowed_place.h);
    else
        size_window_for(windowed_scale);
}

void video_toggle_fullscreen() {
    if (window == nullptr || display_lost) return;
    if (fullscreen)
        leave_fullscreen();
    else
        enter_fullscreen();
    video_present();
}

// ---------------------------------------------------------------------------
// Exit

void sys_exit(int status) {
    video_close();
    std::exit(status);
}
