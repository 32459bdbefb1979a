// SGF in and out. The reader works in one pass over the text: SGF lists its
// nodes in pre-order, so each node is carried as soon as its properties are
// all read, and a stack of branch points stands in for recursion, however
// deep the variations nest. Values stay where they are in the text: a node
// keeps only where its moves and comments lie, and every other property is
// counted by name and forgotten, so the reader allocates nothing per
// property or per character.
#include "records/sgf.h"

#include <cstdio>
#include <cstring>

#include "comments/results.h"
#include "records/carry.h"
#include "records/charset.h"
#include "records/grow.h"
#include "rules/rules.h"
#include "state/geometry.h"
#include "state/state.h"

// ---------------------------------------------------------------------------
// Points and text out

void sgf_point(std::uint8_t pos, char out[3]) {
    out[0] = static_cast<char>('a' + square_column(pos) - 1);
    out[1] = static_cast<char>('a' + square_row(pos) - 1);
    out[2] = '\0';
}

std::uint8_t sgf_square(const char* value, std::size_t length) {
    if (length != 2) return 0;
    int x = value[0] - 'a' + 1;
    int y = value[1] - 'a' + 1;
    if (x < 1 || x > BOARD_LINES || y < 1 || y > BOARD_LINES) return 0;
    return square_at(x, y);
}

// ---------------------------------------------------------------------------
// The reader's state

namespace {

struct span {
    std::uint32_t at;
    std::uint32_t size;
};

struct move_value {
    span value;
    char colour;
};

// Where the walk stands: the line being carried and the main-line
// bookkeeping. The stack keeps equal states once with a count, so nesting
// without moves costs nothing however deep it goes.
struct walk_state {
    carry_line line;
    int main;         // on the main line
    long variations;  // variations begun at this point so far
    int done;         // the main line has its moves
};

struct branch {
    std::uint32_t node;
    int depth;
    carry_state state;
    int main;
    long variations;
    int done;
    std::uint32_t repeat;
};

struct root_values {
    span ff, gm, sz, ca, ru, pb, pw, re, ap;
    int has_ff, has_gm, has_sz, has_ca, has_ru, has_pb, has_pw, has_re, has_ap;
};

struct reader {
    const char* text;
    std::size_t size;
    std::size_t at;
    const sgf_read_options* options;
    sgf_game_done done;
    grow_block branches;   // of branch
    std::size_t depth;     // branches in use
    walk_state cur;
    // The node being read.
    grow_block moves;      // of move_value
    std::size_t move_count;
    grow_block comments;   // of span
    std::size_t comment_count;
    int mark;
    int low_flags;
    int in_node;
    int root_pending;      // the tree's first node is still to come
    root_values root;
    // The tree being read.
    int ff;
    carry_place place;
    int board_is_point_tt;   // "tt" names a point, not a pass
    text_charset cs;
    std::uint32_t main_node;   // the last move carried on the main line
    int main_cut;              // the main line ended before the record's last move
    int result_put;            // the main line is over and its result was seen to
    std::size_t root_from;     // the tree's root node, whose values are read at the tree's end:
    std::size_t root_to;       // the text from root_from to root_to stays while the tree is read
    int trees;
    // What is done with: the text before kept_from, and its lines.
    std::size_t kept_from;
    int lines_before;
    const char* error;
    char error_text[160];
};

// What each byte is to the reader outside values, looked up rather than
// compared in the loop that visits every byte.
enum byte_class : std::uint8_t { BYTE_OTHER, BYTE_SPACE, BYTE_LETTER };

struct byte_classes {
    std::uint8_t of[256];
};

constexpr byte_classes make_classes() {
    byte_classes t = {};
    for (int c = 'A'; c <= 'Z'; c++) t.of[c] = t.of[c + 32] = BYTE_LETTER;
    for (char c : {' ', '\t', '\n', '\r', '\v', '\f'}) t.of[static_cast<unsigned char>(c)] = BYTE_SPACE;
    return t;
}

constexpr byte_classes classes = make_classes();

int is_space(char c) {
    return classes.of[static_cast<unsigned char>(c)] == BYTE_SPACE;
}

int is_letter(char c) {
    return classes.of[static_cast<unsigned char>(c)] == BYTE_LETTER;
}

int is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}

void skip_space(reader& r) {
    while (r.at < r.size && is_space(r.text[r.at])) r.at++;
}

int fail(reader& r, const char* what) {
    int line = 1 + r.lines_before;
    for (std::size_t i = r.kept_from; i < r.at && i < r.size; i++) {
        if (r.text[i] == '\n') line++;
    }
    std::snprintf(r.error_text, sizeof r.error_text,
                  "SGF broken off: %s at line %d; the rest of the file is left out", what, line);
    r.error = r.error_text;
    return 0;
}

// A number value, fallback without one, -1 when it is no number.
long number_of(const reader& r, span s, int has, long fallback) {
    if (!has) return fallback;
    if (s.size == 0 || s.size > 9) return -1;
    long n = 0;
    for (std::uint32_t i = 0; i < s.size; i++) {
        char c = r.text[s.at + i];
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// ---------------------------------------------------------------------------
// Text values: the characters of the charset first, then SGF's escapes and
// line breaks among them, then what the library can show.

int is_break(std::uint32_t code, int single) {
    return single && (code == '\n' || code == '\r');
}

// The value at s put to the open piece of comment text.
void put_text(reader& r, span s) {
    text_charset guess = {CS_LATIN1, nullptr};
    text_charset* cs = &r.cs;
    int guessed = 0;
    if (r.cs.kind == CS_GUESS) {
        guessed = !utf8_valid(r.text + s.at, s.size);
        guess.kind = guessed ? CS_LATIN1 : CS_UTF8;
        cs = &guess;
    }
    charset_value_start(cs);
    std::size_t at = s.at;
    std::size_t end = std::size_t{s.at} + s.size;
    while (at < end) {
        int single = 0;
        std::size_t from = at;
        std::uint32_t code = charset_next(cs, r.text, &at, end, &single);
        if (single && r.text[from] == '\\' && at < end) {
            from = at;
            code = charset_next(cs, r.text, &at, end, &single);
            if (is_break(code, single)) {   // a soft break: gone
                if (at < end && r.text[at] != r.text[from] && is_break(static_cast<unsigned char>(r.text[at]), 1)) at++;
                continue;
            }
        } else if (is_break(code, single)) {
            if (at < end && r.text[at] != r.text[from] && is_break(static_cast<unsigned char>(r.text[at]), 1)) at++;
            code = CARRY_HARD_BREAK;
        }
        carry_text_code(code, cs->kind == CS_UNKNOWN, guessed);
    }
}

// ---------------------------------------------------------------------------
// Reading a value: where it ends, found among the charset's characters

// The end of the value whose text starts at r.at (the closing ']'), or 0 when
// the text ends first.
int find_value_end(reader& r, std::size_t* end) {
    std::size_t at = r.at;
    if (r.cs.kind != CS_ICONV) {
        // Most values are a few bytes: those are looked through here, the
        // rest with memchr. A ']' after an odd number of backslashes is escaped.
        for (std::size_t stop = at + 16 < r.size ? at + 16 : r.size; at < stop; at++) {
            char c = r.text[at];
            if (c == '\\') break;
            if (c == ']') {
                *end = at;
                return 1;
            }
        }
        while (at < r.size) {
            const char* close = static_cast<const char*>(std::memchr(r.text + at, ']', r.size - at));
            if (close == nullptr) return 0;
            std::size_t k = static_cast<std::size_t>(close - r.text);
            std::size_t escapes = 0;
            while (k - escapes > r.at && r.text[k - escapes - 1] == '\\') escapes++;
            if (escapes % 2 == 0) {
                *end = k;
                return 1;
            }
            at = k + 1;
        }
        return 0;
    }
    charset_value_start(&r.cs);
    while (at < r.size) {
        std::size_t from = at;
        int single = 0;
        charset_next(&r.cs, r.text, &at, r.size, &single);
        if (single && r.text[from] == ']') {
            *end = from;
            return 1;
        }
        if (single && r.text[from] == '\\' && at < r.size) charset_next(&r.cs, r.text, &at, r.size, &single);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The tree's first node: what game, what board, what characters

const char* const five_rules[] = {
    "gomoku", "renju", "freestyle", "free-style", "free style", "standard", "five", "omok", "caro",
    "swap", "soosorv", "soosyrv", "taraguchi", "yamaguchi", "rif", "exact",
};

int has_word(const char* text, std::size_t size, const char* word) {
    std::size_t n = std::strlen(word);
    for (std::size_t i = 0; i + n <= size; i++) {
        std::size_t k = 0;
        while (k < n) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != word[k]) break;
            k++;
        }
        if (k == n) return 1;
    }
    return 0;
}

int sgf_rule_of_root(const reader& r) {
    return r.root.has_ru ? sgf_rule_of(r.text + r.root.ru.at, r.root.ru.size) : RULE_NONE;
}

int five_in_a_row_rules(const reader& r) {
    if (!r.root.has_ru) return 0;
    for (const char* word : five_rules) {
        if (has_word(r.text + r.root.ru.at, r.root.ru.size, word)) return 1;
    }
    return 0;
}

// SZ's width and height: "15", "20:15"; 0 when it is no size.
int board_size(const reader& r, int* width, int* height) {
    span s = r.root.sz;
    const char* colon = static_cast<const char*>(std::memchr(r.text + s.at, ':', s.size));
    span w = s;
    span h = s;
    if (colon != nullptr) {
        w.size = static_cast<std::uint32_t>(colon - (r.text + s.at));
        h.at = w.at + w.size + 1;
        h.size = s.size - w.size - 1;
    }
    long a = number_of(r, w, 1, -1);
    long b = number_of(r, h, 1, -1);
    if (a < 1 || b < 1 || a > 52 || b > 52) return 0;
    *width = static_cast<int>(a);
    *height = static_cast<int>(b);
    return 1;
}

void read_root(reader& r) {
    r.ff = static_cast<int>(number_of(r, r.root.ff, r.root.has_ff, 1));
    carry_check_stones = !(r.root.has_ap && r.root.ap.size >= 7 && std::memcmp(r.text + r.root.ap.at, "TOVREK:", 7) == 0);
    if (r.options->charset != nullptr) {
        charset_set(&r.cs, r.options->charset, std::strlen(r.options->charset));
    } else if (r.root.has_ca) {
        charset_set(&r.cs, r.text + r.root.ca.at, r.root.ca.size);
        if (r.cs.kind == CS_UNKNOWN) {
            if (file_notes.unknown_charset++ == 0) {
                std::size_t n = r.root.ca.size < sizeof file_notes.unknown_name - 1 ? r.root.ca.size
                                                                                    : sizeof file_notes.unknown_name - 1;
                std::memcpy(file_notes.unknown_name, r.text + r.root.ca.at, n);
                file_notes.unknown_name[n] = '\0';
            }
        }
    }
    long gm = number_of(r, r.root.gm, r.root.has_gm, 4);
    int width = gm == 4 ? 15 : 19;
    int height = width;
    int sized = !r.root.has_sz || board_size(r, &width, &height);
    int taken =
        gm == 4 || (gm == 1 && five_in_a_row_rules(r) && sized && width >= BOARD_LINES && height >= BOARD_LINES);
    if (!taken) {
        carried.other_game++;
        r.cur.line.state = CARRY_LOST;
        return;
    }
    int tree_rule = sgf_rule_of_root(r);
    if (r.options->rule != RULE_NONE && tree_rule != RULE_NONE && tree_rule != r.options->rule) {
        carried.other_rule++;
        r.cur.line.state = CARRY_LOST;
        return;
    }
    if (gm == 1) file_notes.other_rules++;
    if (!sized || !carry_place_start(&r.place, width, height)) {
        if (sized == 0) carried.other_size++;
        r.cur.line.state = CARRY_LOST;
        return;
    }
    // FF[4] keeps "tt" for a pass only on boards up to 19 x 19; before FF[4]
    // it is always a pass.
    r.board_is_point_tt = r.ff >= 4 && width > 19 && height > 19;
}

// CA is looked for in the first node before its values are read, so that
// the charset applies to all of them, even to those that come before it.
void look_ahead_for_charset(reader& r) {
    if (r.options->charset != nullptr) {
        charset_set(&r.cs, r.options->charset, std::strlen(r.options->charset));
        return;
    }
    std::size_t at = r.at;
    int in_value = 0;
    for (; at < r.size; at++) {
        char c = r.text[at];
        if (in_value) {
            if (c == '\\') at++;
            else if (c == ']') in_value = 0;
            continue;
        }
        if (c == '[') {
            in_value = 1;
        } else if (c == ';' || c == '(' || c == ')') {
            return;
        } else if (c == 'C' && at + 2 < r.size && r.text[at + 1] == 'A' && (at == r.at || !is_letter(r.text[at - 1]))) {
            std::size_t v = at + 2;
            while (v < r.size && is_space(r.text[v])) v++;
            if (v >= r.size || r.text[v] != '[') continue;
            const char* close = static_cast<const char*>(std::memchr(r.text + v, ']', r.size - v));
            if (close == nullptr) return;
            charset_set(&r.cs, r.text + v + 1, static_cast<std::size_t>(close - (r.text + v + 1)));
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Nodes

long setup_points(const reader& r, span s) {
    const char* colon = static_cast<const char*>(std::memchr(r.text + s.at, ':', s.size));
    if (colon == nullptr) return 1;
    std::size_t left = static_cast<std::size_t>(colon - (r.text + s.at));
    std::uint8_t a = sgf_square(r.text + s.at, left);
    std::uint8_t b = sgf_square(colon + 1, s.size - left - 1);
    if (a == 0 || b == 0) return 1;
    long dx = square_column(a) - square_column(b);
    long dy = square_row(a) - square_row(b);
    return ((dx < 0 ? -dx : dx) + 1) * ((dy < 0 ? -dy : dy) + 1);
}

int point_coordinate(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 27;
    return 0;
}

// The square a move value names, SQUARE_PASS or SQUARE_OFF.
int move_square(reader& r, span s) {
    if (s.size == 0) return SQUARE_PASS;
    const char* v = r.text + s.at;
    if (s.size == 2 && v[0] == 't' && v[1] == 't' && !r.board_is_point_tt) return SQUARE_PASS;
    if (s.size != 2) return SQUARE_OFF;
    int x = point_coordinate(v[0]);
    int y = point_coordinate(v[1]);
    if (x == 0 || y == 0) return SQUARE_OFF;
    return carry_place_square(&r.place, x, y);
}

void play_moves(reader& r) {
    const move_value* moves = static_cast<const move_value*>(r.moves.data);
    if (r.move_count >= 2) file_notes.several_moves++;
    for (std::size_t i = 0; i < r.move_count; i++) {
        if (r.options->main_line && r.options->max_moves > 0 && r.cur.line.depth >= r.options->max_moves) {
            r.cur.done = 1;
            return;
        }
        if (r.cur.line.state != CARRY_LIVE) {
            carry_skip(&r.cur.line, 1);
            r.cur.line.depth++;
            continue;
        }
        int right_player = moves[i].colour == (r.cur.line.depth % 2 == 0 ? 'B' : 'W');
        carry_play(&r.cur.line, move_square(r, moves[i].value), right_player);
        if (r.cur.line.state == CARRY_LIVE && r.cur.main) r.main_node = r.cur.line.node;
        if (r.cur.line.state != CARRY_LIVE && r.cur.main) r.main_cut = 1;
    }
}

int players_wanted(const reader& r);

void carry_node(reader& r) {
    if (r.root_pending) {
        r.root_pending = 0;
        r.root_to = r.at;
        read_root(r);
        // Another player's game is read past, as moves beyond --moves are.
        if (r.options->main_line && !players_wanted(r)) r.cur.done = 1;
    }
    if (r.options->main_line && (!r.cur.main || r.cur.done)) return;
    int had_moves = r.move_count > 0;
    play_moves(r);
    if (r.cur.done) return;   // beyond --moves, as asked
    const span* comments = static_cast<const span*>(r.comments.data);
    if (r.cur.line.state != CARRY_LIVE) {
        for (std::size_t i = 0; i < r.comment_count; i++) {
            if (comments[i].size > 0) carried.lost_comments++;
        }
        return;
    }
    std::uint32_t node = r.cur.line.node;
    for (std::size_t i = 0; i < r.comment_count; i++) {
        if (comments[i].size == 0) continue;
        std::uint32_t to = had_moves ? node : carry_loose_target(node);
        carry_text_begin(to);
        put_text(r, comments[i]);
        carry_text_end();
    }
    if (r.mark) carry_mark(node);
    if (r.low_flags > 0) carry_low_flags(node, static_cast<std::uint8_t>(r.low_flags));
}

void end_node(reader& r) {
    if (!r.in_node) return;
    r.in_node = 0;
    carry_node(r);
    r.move_count = r.comment_count = 0;
    r.mark = 0;
    r.low_flags = 0;
}

// ---------------------------------------------------------------------------
// Properties

// The property's id: upper-case letters (FF[1] to FF[3] allow lower-case
// ones among them, which do not count), at most seven kept, packed into one
// number so that it is told from the others by one comparison.
typedef std::uint64_t property_id;

constexpr property_id id_of(const char* name) {
    property_id id = 0;
    for (int i = 0; name[i] != '\0'; i++) id |= static_cast<property_id>(static_cast<unsigned char>(name[i])) << (8 * i);
    return id;
}

property_id read_id(reader& r, char name[8]) {
    std::size_t n = 0;
    property_id id = 0;
    while (r.at < r.size && is_letter(r.text[r.at])) {
        char c = r.text[r.at++];
        if (!is_upper(c) || n == 7) continue;
        name[n] = c;
        id |= static_cast<property_id>(static_cast<unsigned char>(c)) << (8 * n);
        n++;
    }
    name[n] = '\0';
    return id;
}

void count_not_carried(property_id id, const char* name) {
    carry_count_property(id, name);
}

// A property of the tree's first node that says what the tree is, or the
// game information --result takes; 1 when id is one.
int take_root_value(reader& r, property_id id, const char* name, span v) {
    root_values& t = r.root;
    span* value = nullptr;
    int* has = nullptr;
    int information = 0;   // not carried unless --result takes it
    switch (id) {
    case id_of("FF"): value = &t.ff, has = &t.has_ff; break;
    case id_of("GM"): value = &t.gm, has = &t.has_gm; break;
    case id_of("SZ"): value = &t.sz, has = &t.has_sz; break;
    case id_of("CA"): value = &t.ca, has = &t.has_ca; break;
    case id_of("RU"): value = &t.ru, has = &t.has_ru; break;
    case id_of("AP"): value = &t.ap, has = &t.has_ap; break;
    case id_of("ST"): return 1;   // how variations are shown
    case id_of("PB"): value = &t.pb, has = &t.has_pb, information = 1; break;
    case id_of("PW"): value = &t.pw, has = &t.has_pw, information = 1; break;
    case id_of("RE"): value = &t.re, has = &t.has_re, information = 1; break;
    default: return 0;
    }
    *value = v;
    *has = 1;
    if (information && !carry_opts.result) count_not_carried(id, name);
    return 1;
}

// What one value of the property means to the node; 0 when memory ran out.
int take_value(reader& r, property_id id, const char* name, span v, int first) {
    switch (id) {
    case id_of("B"):
    case id_of("W"):
        if (!grow_to(&r.moves, r.move_count + 1, sizeof(move_value))) return 0;
        static_cast<move_value*>(r.moves.data)[r.move_count++] = move_value{v, name[0]};
        return 1;
    case id_of("C"):
        if (!grow_to(&r.comments, r.comment_count + 1, sizeof(span))) return 0;
        static_cast<span*>(r.comments.data)[r.comment_count++] = v;
        return 1;
    case id_of("HO"): r.mark = 1; return 1;
    case id_of(SGF_FLAGS_PROPERTY): {
        long bits = number_of(r, v, 1, 0);
        if (bits >= 1 && bits <= 15) r.low_flags = static_cast<int>(bits);
        else if (first) count_not_carried(id, name);
        return 1;
    }
    case id_of("AB"):
    case id_of("AW"):
    case id_of("AE"): carried.setup_stones += setup_points(r, v); return 1;
    default: break;
    }
    if (!first) return 1;
    if (r.root_pending && take_root_value(r, id, name, v)) return 1;
    count_not_carried(id, name);
    return 1;
}

int read_property(reader& r) {
    char name[8];
    property_id id = read_id(r, name);
    if (!r.in_node) return fail(r, "a property outside a node");
    skip_space(r);
    if (r.at >= r.size || r.text[r.at] != '[') return fail(r, "a property without a value");
    int first = 1;
    while (r.at < r.size && r.text[r.at] == '[') {
        r.at++;
        std::size_t end = 0;
        if (!find_value_end(r, &end)) {
            r.at = r.size;
            return fail(r, "a value that never ends");
        }
        span v = {static_cast<std::uint32_t>(r.at), static_cast<std::uint32_t>(end - r.at)};
        if (id != 0 && !take_value(r, id, name, v, first)) {
            r.error = "not enough memory to read it";
            return 0;
        }
        first = 0;
        r.at = end + 1;
        skip_space(r);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Game trees and variations

void begin_tree(reader& r) {
    carry_tree_start();
    carry_line_start(&r.cur.line);
    r.cur.main = 1;
    r.cur.variations = 0;
    r.cur.done = 0;
    r.root_pending = 1;
    r.root = root_values{};
    r.ff = 1;
    r.place = carry_place{BOARD_LINES, BOARD_LINES, 0, 0, 0};
    r.board_is_point_tt = 0;
    r.main_node = 0;
    r.main_cut = 0;
    r.result_put = 0;
    r.root_from = r.at;
    r.root_to = r.size;
    charset_close(&r.cs);
}

branch* top_branch(reader& r) {
    return static_cast<branch*>(r.branches.data) + (r.depth - 1);
}

int push_branch(reader& r) {
    const carry_line& l = r.cur.line;
    branch b = {l.node, l.depth, l.state, r.cur.main, r.cur.variations, r.cur.done, 1};
    if (r.depth > 0) {
        branch* t = top_branch(r);
        if (t->node == b.node && t->depth == b.depth && t->state == b.state && t->main == b.main &&
            t->variations == b.variations && t->done == b.done && t->repeat < 0xFFFFFFFF) {
            t->repeat++;
            return 1;
        }
    }
    if (!grow_to(&r.branches, r.depth + 1, sizeof(branch))) return 0;
    r.depth++;
    *top_branch(r) = b;
    return 1;
}

void put_result(reader& r);

// The first variation to end on the main line ends the main line: its last
// move takes the result while the line still stands on it, since what a
// tree carried straight gives a move goes with the move's place on the line.
void pop_branch(reader& r) {
    if (r.cur.main && !r.result_put) {
        put_result(r);
        r.result_put = 1;
    }
    branch* t = top_branch(r);
    carry_line_back(&r.cur.line, t->node);
    r.cur.line.node = t->node;
    r.cur.line.depth = t->depth;
    r.cur.line.state = t->state;
    r.cur.main = t->main;
    r.cur.variations = t->variations;
    r.cur.done = t->done;
    if (--t->repeat == 0) r.depth--;
}

// 1 when another game tree follows in the text.
int tree_follows(const reader& r) {
    return std::memchr(r.text + r.at, '(', r.size - r.at) != nullptr;
}

// PB and PW against --player.
int players_wanted(const reader& r) {
    const root_values& t = r.root;
    return carry_players_wanted(t.has_pb ? r.text + t.pb.at : nullptr, t.has_pb ? t.pb.size : 0,
                                t.has_pw ? r.text + t.pw.at : nullptr, t.has_pw ? t.pw.size : 0);
}

// RE's value as a result: "B+..." and "W+..." a win (by resignation, time,
// points), "0" or "Draw" a draw, anything else ("?", "Void") unknown.
int game_result(const reader& r, const root_values& t) {
    if (!t.has_re) return RESULT_UNKNOWN;
    const char* v = r.text + t.re.at;
    std::size_t n = t.re.size;
    while (n > 0 && (*v == ' ' || *v == '\n' || *v == '\r' || *v == '\t')) v++, n--;
    if (n >= 2 && (v[0] == 'B' || v[0] == 'b') && v[1] == '+') return RESULT_BLACK;
    if (n >= 2 && (v[0] == 'W' || v[0] == 'w') && v[1] == '+') return RESULT_WHITE;
    if (n >= 1 && v[0] == '0' && (n == 1 || v[1] == ' ')) return RESULT_DRAW;
    if (n >= 4 && (v[0] == 'D' || v[0] == 'd') && std::strncmp(v + 1, "raw", 3) == 0) return RESULT_DRAW;
    return RESULT_UNKNOWN;
}

// A player's name (PB or PW) as a piece of the comment, "?" without one.
void put_player(reader& r, std::uint32_t node, int has, span name) {
    carry_text_begin(node);
    if (has) {
        const char* text = r.text + name.at;
        std::size_t size = name.size;
        carry_player_name(&text, &size);
        name.at = static_cast<std::uint32_t>(text - r.text);
        name.size = static_cast<std::uint32_t>(size);
    }
    if (has && name.size > 0) put_text(r, name);
    else carry_text_char('?', CHAR_KEPT);
    carry_text_end();
}

// The result and players as the comment of the main line's last move; none
// when the main line was cut short (the record ends elsewhere).
void put_result(reader& r) {
    if (!carry_opts.result || r.main_node == 0 || carry_has_text(r.main_node)) return;
    const root_values& t = r.root;
    if (!t.has_pb && !t.has_pw && !t.has_re) return;
    if (r.main_cut) {
        carried.cut_results++;
        return;
    }
    carry_result_word(r.main_node, game_result(r, t));
    if (t.has_pb || t.has_pw) {
        put_player(r, r.main_node, t.has_pb, t.pb);
        carry_text_begin(r.main_node);
        carry_text_char('-', CHAR_KEPT);
        carry_text_end();
        put_player(r, r.main_node, t.has_pw, t.pw);
    }
    carry_result(r.main_node);
}

// Once a megabyte of game trees is read and carried, and at least as much
// is still to come, its memory goes back (only its lines are kept, for
// where a later fault is), so a long file never holds its text and the
// whole library at once.
constexpr std::size_t FORGET_STEP = std::size_t{1} << 20;

// The line breaks among size bytes, eight at a time: a byte that is '\n'
// becomes zero, and each zero byte sets the top bit of its place.
int line_breaks(const char* text, std::size_t size) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
    long count = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        std::uint64_t x = word ^ (ONES * '\n');
        std::uint64_t zero = ~(((x & LOW7) + LOW7) | x) & ~LOW7;
        // One bit a byte, summed by a multiply: no popcount instruction needed.
        count += static_cast<long>(((zero >> 7) * ONES) >> 56);
    }
    for (; i < size; i++) count += text[i] == '\n';
    return static_cast<int>(count);
}

// inside: a tree is being read, and its root node's text stays.
void forget_read_text(reader& r, int inside) {
    if (r.options->source == nullptr || r.at - r.kept_from < FORGET_STEP || r.size - r.at < FORGET_STEP) return;
    r.lines_before += line_breaks(r.text + r.kept_from, r.at - r.kept_from);
    if (!inside) {
        record_forget(r.options->source, r.kept_from, r.at);
    } else {
        if (r.kept_from < r.root_from) record_forget(r.options->source, r.kept_from, r.root_from);
        if (r.root_to < r.at) record_forget(r.options->source, r.kept_from > r.root_to ? r.kept_from : r.root_to, r.at);
    }
    r.kept_from = r.at;
}

void forget_read_trees(reader& r) { forget_read_text(r, 0); }

// A tree of many megabytes is not held whole either: past its root node, what
// was read of it goes back a megabyte at a time between its nodes.
void forget_read_nodes(reader& r) {
    if (!r.root_pending) forget_read_text(r, 1);
}

void end_tree(reader& r) {
    if (!r.result_put) put_result(r);
    carry_tree_end();
    charset_close(&r.cs);
    if (r.done != nullptr) r.done(r.trees, r.trees > 1 || tree_follows(r));
    forget_read_trees(r);
}

int open_variation(reader& r) {
    if (r.depth == 0) {
        begin_tree(r);
        r.trees++;
    }
    int first = r.cur.variations == 0;
    if (!first && r.options->main_line && r.cur.main && !r.cur.done) carried.variations++;
    r.cur.variations++;
    if (!push_branch(r)) return 0;
    r.cur.main = r.cur.main && first;
    r.cur.variations = 0;
    return 1;
}

void close_variation(reader& r) {
    pop_branch(r);
    if (r.depth == 0) end_tree(r);
}

int read_trees(reader& r) {
    for (;;) {
        skip_space(r);
        if (r.at >= r.size) break;
        char c = r.text[r.at];
        if (r.depth == 0 && c != '(') {   // anything between game trees is no part of them
            r.at++;
            continue;
        }
        if (c == '(' || c == ')' || c == ';') {
            end_node(r);
            r.at++;
            if (c == '(') {
                if (!open_variation(r)) {
                    r.error = "not enough memory to read it";
                    return 0;
                }
            } else if (c == ')') {
                close_variation(r);
            } else {
                r.in_node = 1;
                if (r.root_pending) look_ahead_for_charset(r);
                else forget_read_nodes(r);
            }
        } else if (is_letter(c)) {
            if (!read_property(r)) return 0;
        } else {
            return fail(r, "an unexpected character");
        }
    }
    if (r.depth > 0) {
        end_node(r);
        r.error = "SGF broken off: the file ends inside a game tree";
        return 0;
    }
    if (!r.trees) {
        r.error = "no SGF game tree in it";
        return 0;
    }
    return 1;
}

}  // namespace

// The words of the rules as game records name them in RU; renju first, as
// its records often name the opening rule beside it ("RIF", "Yamaguchi").
int sgf_rule_of(const char* text, std::size_t size) {
    static const char* const renju[] = {"renju", "rif", "yamaguchi", "taraguchi", "soosorv", "soosyrv", "sakata"};
    static const char* const standard[] = {"standard", "exact"};
    static const char* const freestyle[] = {"freestyle", "free-style", "free style"};
    for (const char* word : renju)
        if (has_word(text, size, word)) return RULE_RENJU;
    for (const char* word : standard)
        if (has_word(text, size, word)) return RULE_STANDARD;
    for (const char* word : freestyle)
        if (has_word(text, size, word)) return RULE_FREESTYLE;
    return RULE_NONE;
}

int sgf_carry(const char* text, std::size_t size, const sgf_read_options* options, sgf_game_done done,
              const char** error) {
    static reader r = {};
    r.text = text;
    r.size = size;
    r.at = 0;
    r.options = options;
    r.done = done;
    r.depth = 0;
    r.move_count = r.comment_count = 0;
    r.mark = r.low_flags = r.in_node = r.root_pending = 0;
    r.trees = 0;
    r.kept_from = 0;
    r.lines_before = 0;
    r.error = nullptr;
    r.cs = text_charset{CS_GUESS, nullptr};
    if (read_trees(r)) return 1;
    // What was read of the broken tree is carried all the same, down to the
    // properties read whole of its last node.
    if (r.depth > 0) {
        end_node(r);
        r.depth = 0;
        r.at = r.size;
        end_tree(r);
    }
    *error = r.error;
    return 0;
}
