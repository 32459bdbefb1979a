// The pane: every line is composed from the state afresh before each key and
// drawn only when its text differs from what the surround shows, so a key
// that changes nothing in it costs the composing alone.
#include "screen/pane.h"

#include <cstdio>
#include <cstring>

#include "platform/graphics.h"
#include "screen/frame.h"
#include "state/geometry.h"
#include "state/state.h"

constexpr int LINE_PITCH = 10;
constexpr int PANE_GAP = 14;   // from the screen's bottom: the frame's letters, then a blank

int pane_line_top(int line) { return GFX_SCREEN_TOP + GFX_HEIGHT + PANE_GAP + line * LINE_PITCH; }

static_assert(GFX_SCREEN_TOP + GFX_HEIGHT + PANE_GAP + PANE_LINES * LINE_PITCH <= GFX_SURROUND_HEIGHT,
              "the pane fits in the surround");
static_assert(PANE_LEFT + PANE_COLUMNS * 8 <= GFX_SURROUND_WIDTH, "the pane's lines fit across the surround");

// What the surround shows: surround_drawn is 0 until the frame is on it.
static int surround_drawn = 0;
static char shown_lines[PANE_LINES][PANE_COLUMNS + 1];

// ---------------------------------------------------------------------------
// Composing

// Appends text to line while it fits; 0 (line unchanged) when it does not.
static int append(char* line, const char* text) {
    std::size_t used = std::strlen(line);
    std::size_t more = std::strlen(text);
    if (used + more > PANE_COLUMNS) return 0;
    std::memcpy(line + used, text, more + 1);
    return 1;
}

static void move_token(int k, char* out, std::size_t size) {
    char name[4];
    square_name(lib_pool[move_path[k]].pos, name);
    std::snprintf(out, size, "%d.%s", k, name);
}

static std::size_t move_token_width(int k) {
    char token[16];
    move_token(k, token, sizeof token);
    return std::strlen(token) + 1;   // with the blank before it
}

// "Line: 1.h8 2.i9 ...", or, when the line is longer than fits, its last
// moves after " ...".
static void compose_line(char* line) {
    std::strcpy(line, "Line:");
    const std::size_t room = PANE_COLUMNS - std::strlen(line);
    std::size_t width = 0;
    for (int k = 1; k <= move_count; ++k) width += move_token_width(k);
    int first = 0;   // the last move left out, 0 for none
    if (width > room) {
        width = 0;
        for (first = move_count; first >= 1; --first) {
            std::size_t more = move_token_width(first);
            if (width + more > room - 4) break;
            width += more;
        }
        append(line, " ...");
    }
    char token[16];
    for (int k = first + 1; k <= move_count; ++k) {
        move_token(k, token, sizeof token);
        append(line, " ");
        append(line, token);
    }
}

// "Cursor i9   Replies: h9 [i9] j10": the reply under the cursor in brackets;
// what does not fit is counted at the end.
static void compose_replies(char* line) {
    char name[4];
    const std::uint8_t cursor = square_at(cursor_x, cursor_y);
    square_name(cursor, name);
    std::snprintf(line, PANE_COLUMNS + 1, "Cursor %-3s   ", name);
    std::uint32_t first = lib_pool[the_index].child;
    if (first == 0) {
        append(line, "No known reply");
        return;
    }
    append(line, "Replies:");
    int left_out = 0;
    for (std::uint32_t c = first; c != 0; c = lib_pool[c].sibling) {
        char token[8];
        square_name(lib_pool[c].pos, name);
        std::snprintf(token, sizeof token, lib_pool[c].pos == cursor ? " [%s]" : " %s", name);
        // Room is kept for " +NNN" behind whatever is shown.
        if (left_out > 0 || std::strlen(line) + std::strlen(token) + 5 > PANE_COLUMNS) ++left_out;
        else append(line, token);
    }
    if (left_out > 0) {
        char more[8];
        std::snprintf(more, sizeof more, " +%d", left_out);
        append(line, more);
    }
}

static void compose_mode(char* line) {
    std::strcpy(line, update_mode ? "Update Mode: Space plays or adds a move | E comment | M mark | Enter: Display Mode"
                                  : "Display Mode: Space plays a known reply | Enter: Update Mode");
}

// The note over two lines, broken at the last blank that lets the first end
// within the line; what the second has no room for is cut.
static void compose_note(char* first, char* second) {
    const char* note = pane_note;
    std::size_t length = std::strlen(note);
    std::size_t cut = length;
    if (length > PANE_COLUMNS) {
        cut = PANE_COLUMNS;
        while (cut > 0 && note[cut] != ' ') --cut;
        if (cut == 0) cut = PANE_COLUMNS;
    }
    std::snprintf(first, PANE_COLUMNS + 1, "%.*s", static_cast<int>(cut), note);
    const char* rest = note + cut;
    while (*rest == ' ') ++rest;
    std::snprintf(second, PANE_COLUMNS + 1, "%s", rest);
}

void pane_compose(char lines[PANE_LINES][PANE_COLUMNS + 1]) {
    compose_line(lines[PANE_LINE_LINE]);
    compose_replies(lines[PANE_REPLIES_LINE]);
    compose_mode(lines[PANE_MODE_LINE]);
    compose_note(lines[PANE_NOTE_LINE], lines[PANE_NOTE_LINE + 1]);
}

// ---------------------------------------------------------------------------
// Drawing

void pane_show(int on) {
    gfx_show_surround(on);
    surround_drawn = 0;
}

int pane_shown() { return gfx_surround_shown; }

static void draw_pane_line(int k, const char* text) {
    const int top = pane_line_top(k);
    gfx_fill_empty();
    gfx_bar(0, top, GFX_SURROUND_WIDTH - 1, top + GFX_FONT_HEIGHT);
    gfx_text(PANE_LEFT, top, text);
    std::snprintf(shown_lines[k], sizeof shown_lines[k], "%s", text);
}

void draw_pane() {
    if (!gfx_surround_shown) return;
    static char lines[PANE_LINES][PANE_COLUMNS + 1];
    pane_compose(lines);
    const int colour = gfx_get_color();
    gfx_draw_on_surround(1);
    if (!surround_drawn) {
        gfx_clear();
        draw_frame();
        for (int k = 0; k < PANE_LINES; ++k) shown_lines[k][0] = '\0';
        surround_drawn = 1;
    }
    gfx_set_color(1);
    for (int k = 0; k < PANE_LINES; ++k) {
        if (std::strcmp(lines[k], shown_lines[k]) != 0) draw_pane_line(k, lines[k]);
    }
    gfx_draw_on_surround(0);
    gfx_set_color(colour);
}
