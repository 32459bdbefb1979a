// The program's display: gfx_frame in an SDL2 window, keys from its events,
// the host's clock. Before the window opens, keys come from the console.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/console.h"
#include "platform/graphics.h"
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

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
Uint32 frame_pixels[GFX_HEIGHT][GFX_WIDTH];

// Codes already translated but not yet handed out, oldest first.
int pending_codes[pending_capacity];
int pending_first = 0;
int pending_count = 0;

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

static int create_window() {
    window = SDL_CreateWindow("TOVREK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              GFX_WIDTH * window_scale, GFX_HEIGHT * window_scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return 0;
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
    // Without a display SDL would fall back to an invisible off-screen window
    // that no key can reach; only real displays count, unless SDL_VIDEODRIVER
    // in the environment names another driver.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM", SDL_HINT_DEFAULT);
    // A display that is really missing fails every try, a quarter of a
    // second apart; a loaded one that refused once is given another chance.
    for (int attempt = 1; SDL_Init(SDL_INIT_VIDEO) != 0; ++attempt) {
        if (attempt == display_tries) return fail_open(err, err_size);
        SDL_Delay(display_retry_ms);
    }
    if (!create_window()) return fail_open(err, err_size);
    pending_count = 0;
    SDL_StartTextInput();
    video_present();
    return 1;
}

void video_close() {
    if (window == nullptr) return;
    SDL_StopTextInput();
    destroy_window();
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

void video_present() {
    if (renderer == nullptr) return;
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

// Handles one event; returns 1 when it produced key codes.
static int handle_event(const SDL_Event& event) {
    int codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    int count = 0;
    switch (event.type) {
    case SDL_QUIT:
        // Closing the window (or SIGINT/SIGTERM) leaves as Ctrl-Q does, so a
        // changed library is offered for saving.
        codes[0] = KEY_CTRL_Q;
        count = 1;
        break;
    case SDL_WINDOWEVENT:
        if (needs_redraw(event.window)) video_present();
        break;
    case SDL_KEYDOWN:
        count = sdl_key_codes(event.key.keysym.sym, event.key.keysym.mod, codes);
        break;
    case SDL_TEXTINPUT:
        count = sdl_text_codes(event.text.text, codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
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

int kbd_getch() {
    if (pending_count > 0) return pop_code();
    if (window == nullptr) return console_key();
    video_present();
    for (;;) {
        SDL_Event event;
        // A failed wait would otherwise spin; leaving is the safe answer.
        if (SDL_WaitEvent(&event) == 0) return KEY_CTRL_Q;
        if (handle_event(event)) return pop_code();
    }
}

// ---------------------------------------------------------------------------
// Clock and exit

void sys_exit(int status) {
    video_close();
    std::exit(status);
}
