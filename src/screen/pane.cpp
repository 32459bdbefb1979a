// The pane: every line is composed from the state afresh before each key and
// drawn only when its text differs from what the surround shows, so a key
// that changes nothing in it costs the composing alone.
#include "screen/pane.h"

#include <cstring>

#include "platform/graphics.h"
#include "rules/rules.h"
#include "screen/frame.h"
#include "screen/reply_games.h"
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
// Each line is built by appending to it, never beyond PANE_COLUMNS, without
// the formatting of printf: composing runs before every key.

struct pane_text {
    char* text;
    int length;
};

static void put_text(pane_text* line, const char* text) {
    for (; *text != '\0' && line->length < PANE_COLUMNS; ++text) line->text[line->length++] = *text;
    line->text[line->length] = '\0';
}

static void put_number(pane_text* line, int n) {
    char digits[12];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (k > 0 && line->length < PANE_COLUMNS) line->text[line->length++] = digits[--k];
    line->text[line->length] = '\0';
}

static void put_square(pane_text* line, std::uint8_t square) {
    char name[4];
    square_name(square, name);
    put_text(line, name);
}

static int number_width(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// " 12.h10": the blank, the move's number, its dot and its point.
static int move_token_width(int k) {
    const std::uint8_t square = lib_pool[move_path[k]].pos;
    return 1 + number_width(k) + 1 + (16 - square_row(square) >= 10 ? 3 : 2);
}

// "Line: 1.h8 2.i9 ...", or, when the line is longer than fits, its last
// moves after " ..."; "Line (renju): ..." under a rule.
static void compose_line(pane_text* line) {
    // The rule the moves are judged by, when the user chose one (F4).
    if (game_rule != RULE_NONE) {
        put_text(line, "Line (");
        put_text(line, rule_name(game_rule));
        put_text(line, "):");
    } else {
        put_text(line, "Line:");
    }
    const int room = PANE_COLUMNS - line->length;
    int width = 0;
    for (int k = 1; k <= move_count; ++k) width += move_token_width(k);
    int first = 0;   // the last move left out, 0 for none
    if (width > room) {
        width = 0;
        for (first = move_count; first >= 1; --first) {
            int more = move_token_width(first);
            if (width + more > room - 4) break;
            width += more;
        }
        put_text(line, " ...");
    }
    for (int k = first + 1; k <= move_count; ++k) {
        put_text(line, " ");
        put_number(line, k);
        put_text(line, ".");
        put_square(line, lib_pool[move_path[k]].pos);
    }
}

static void compose_games(pane_text* line, std::uint8_t cursor);

// "Cursor i9    Replies: h9 [i9] j10": the reply under the cursor in
// brackets; what does not fit is counted at the end (" +12").
static void compose_replies(pane_text* line) {
    const std::uint8_t cursor = square_at(cursor_x, cursor_y);
    put_text(line, "Cursor ");
    put_square(line, cursor);
    while (line->length < 13) put_text(line, " ");
    std::uint32_t first = lib_pool[the_index].child;
    if (first == 0) {
        put_text(line, "No known reply");
        return;
    }
    if (library_has_results()) {
        compose_games(line, cursor);
        return;
    }
    put_text(line, "Replies:");
    int left_out = 0;
    for (std::uint32_t c = first; c != 0; c = lib_pool[c].sibling) {
        const std::uint8_t square = lib_pool[c].pos;
        const int width = (16 - square_row(square) >= 10 ? 4 : 3) + (square == cursor ? 2 : 0);
        // Room is kept for " +NNN" behind whatever is shown.
        if (left_out > 0 || line->length + width + 5 > PANE_COLUMNS) {
            ++left_out;
            continue;
        }
        put_text(line, square == cursor ? " [" : " ");
        put_square(line, square);
        if (square == cursor) put_text(line, "]");
    }
    if (left_out > 0) {
        put_text(line, " +");
        put_number(line, left_out);
    }
}

// Black's score in whole percent ("58%"), "-" without a game with a result.
static void put_score(pane_text* line, const result_tally& t) {
    const std::uint64_t decided = t.black + t.white + t.draws;
    if (decided == 0) {
        put_text(line, "-");
        return;
    }
    put_number(line, static_cast<int>((200 * t.black + 100 * t.draws + decided) / (2 * decided)));
    put_text(line, "%");
}

static int token_width(std::uint8_t square, const result_tally& t, int under_cursor) {
    const int games = t.games >= 100000 ? 7 : number_width(static_cast<int>(t.games % 1000)) + (t.games >= 1000 ? 3 : 0);
    return 1 + (16 - square_row(square) >= 10 ? 3 : 2) + 1 + games + 5 + (under_cursor ? 2 : 0);
}

// "Cursor i9    Games: [i9 12 58%] h10 5 40%": with result comments in the
// library, each reply with the games through it and black's score, the one
// under the cursor first, then the most played; what does not fit is
// counted at the end.
static void compose_games(pane_text* line, std::uint8_t cursor) {
    static result_tally tallies[MAX_REPLIES];
    static int order[MAX_REPLIES];
    static std::uint8_t squares[MAX_REPLIES];
    const int count = reply_games(the_index, tallies);
    int k = 0;
    for (std::uint32_t c = lib_pool[the_index].child; c != 0 && k < count; c = lib_pool[c].sibling) {
        squares[k] = lib_pool[c].pos;
        order[k] = k;
        ++k;
    }
    // The cursor's reply first, then by games, the library's order among equals.
    auto before = [&](int a, int b) {
        if ((squares[a] == cursor) != (squares[b] == cursor)) return squares[a] == cursor;
        return tallies[a].games > tallies[b].games;
    };
    for (int i = 1; i < count; ++i) {
        const int x = order[i];
        int j = i;
        for (; j > 0 && before(x, order[j - 1]); --j) order[j] = order[j - 1];
        order[j] = x;
    }
    put_text(line, "Games:");
    int left_out = 0;
    for (int i = 0; i < count; ++i) {
        const int r = order[i];
        const int here = squares[r] == cursor;
        if (left_out > 0 || line->length + token_width(squares[r], tallies[r], here) + 5 > PANE_COLUMNS) {
            ++left_out;
            continue;
        }
        put_text(line, here ? " [" : " ");
        put_square(line, squares[r]);
        put_text(line, " ");
        put_number(line, static_cast<int>(tallies[r].games > 999999 ? 999999 : tallies[r].games));
        put_text(line, " ");
        put_score(line, tallies[r]);
        if (here) put_text(line, "]");
    }
    if (left_out > 0) {
        put_text(line, " +");
        put_number(line, left_out);
    }
}

static void compose_mode(pane_text* line) {
    put_text(line, update_mode ? "Update Mode: Space plays or adds a move | E comment | M mark | Enter: Display Mode"
                               : "Display Mode: Space plays a known reply | Enter: Update Mode");
}

// The note over two lines: broken at its line break when it has one (each
// part cut to the line), else at the last blank that lets the first end
// within the line; what the second has no room for is cut.
int text_break(const char* text, int width) {
    int length = static_cast<int>(std::strlen(text));
    if (length <= width) return length;
    int cut = width;
    while (cut > 0 && text[cut] != ' ') --cut;
    return cut == 0 ? width : cut;
}

static void compose_note(pane_text* first, pane_text* second) {
    const char* note = pane_note;
    const char* line_break = std::strchr(note, '\n');
    std::size_t cut = static_cast<std::size_t>(text_break(note, PANE_COLUMNS));
    if (line_break != nullptr) {
        cut = static_cast<std::size_t>(line_break - note);
        if (cut > PANE_COLUMNS) cut = PANE_COLUMNS;
    }
    std::memcpy(first->text, note, cut);
    first->length = static_cast<int>(cut);
    first->text[cut] = '\0';
    const char* rest = line_break != nullptr ? line_break + 1 : note + cut;
    while (line_break == nullptr && *rest == ' ') ++rest;
    put_text(second, rest);
}

void pane_compose(char lines[PANE_LINES][PANE_COLUMNS + 1]) {
    pane_text text[PANE_LINES];
    for (int k = 0; k < PANE_LINES; ++k) {
        text[k] = pane_text{lines[k], 0};
        lines[k][0] = '\0';
    }
    compose_line(&text[PANE_LINE_LINE]);
    compose_replies(&text[PANE_REPLIES_LINE]);
    compose_mode(&text[PANE_MODE_LINE]);
    compose_note(&text[PANE_NOTE_LINE], &text[PANE_NOTE_LINE + 1]);
}

// ---------------------------------------------------------------------------
// Drawing

void pane_show(int on) {
    gfx_show_surround(on);
    surround_drawn = 0;
}

int pane_shown() { return gfx_surround_shown; }

// Glyphs stand in cells of 8 pixels that never touch: a line is drawn again
// from its first changed character to the end of the longer text alone.
static void draw_pane_line(int k, const char* text) {
    char* shown = shown_lines[k];
    int first = 0;
    while (text[first] != '\0' && text[first] == shown[first]) ++first;
    const int old_length = static_cast<int>(std::strlen(shown));
    const int new_length = static_cast<int>(std::strlen(text));
    const int end = old_length > new_length ? old_length : new_length;
    const int top = pane_line_top(k);
    gfx_fill_empty();
    gfx_bar(PANE_LEFT + first * 8, top, PANE_LEFT + end * 8 - 1, top + GFX_FONT_HEIGHT - 1);
    gfx_text(PANE_LEFT + first * 8, top, text + first);
    std::memcpy(shown, text, static_cast<std::size_t>(new_length) + 1);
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
