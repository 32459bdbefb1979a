// RenjuNet's archive read through the platform's XML stream. The tables
// come before the games in the archive, so a game's players, rule and
// tournament are known when its tag opens: whether it is wanted is decided
// there, and its moves go to the board one by one as the <move> text comes,
// in whatever pieces the parser hands it over. Ids are numbers in the
// archive; each table is an open-addressed hash of them, and the names lie
// in one block of text beside.
#include "records/rif.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "comments/results.h"
#include "platform/xml_stream.h"
#include "records/carry.h"
#include "records/charset.h"
#include "records/grow.h"
#include "state/ascii.h"
#include "state/geometry.h"

rif_counts rif_notes = {};

// ---------------------------------------------------------------------------
// Telling the archive by its start

namespace {

int starts(const char* at, const char* end, const char* word) {
    std::size_t n = std::strlen(word);
    return static_cast<std::size_t>(end - at) >= n && std::memcmp(at, word, n) == 0;
}

int is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Past the first occurrence of word, or null when the text ends before it.
const char* past(const char* at, const char* end, const char* word) {
    std::size_t n = std::strlen(word);
    for (; static_cast<std::size_t>(end - at) >= n; ++at) {
        if (std::memcmp(at, word, n) == 0) return at + n;
    }
    return nullptr;
}

// The name at `at` is the archive's root element's, and ends there.
int names_root(const char* at, const char* end) {
    const char root[] = "database";
    if (!starts(at, end, root)) return 0;
    at += sizeof root - 1;
    return at < end && (is_blank(*at) || *at == '>' || *at == '/' || *at == '[');
}

}  // namespace

int rif_is_archive(const char* text, std::size_t size) {
    const char* at = text;
    const char* end = text + size;
    if (starts(at, end, "\xEF\xBB\xBF")) at += 3;
    for (;;) {
        while (at < end && is_blank(*at)) ++at;
        if (at == end || *at != '<') return 0;
        if (starts(at, end, "<?")) {
            at = past(at, end, "?>");
        } else if (starts(at, end, "<!--")) {
            at = past(at, end, "-->");
        } else if (starts(at, end, "<!DOCTYPE")) {
            at += 9;
            while (at < end && is_blank(*at)) ++at;
            return names_root(at, end);
        } else {
            return names_root(at + 1, end);
        }
        if (at == nullptr) return 0;
    }
}

// ---------------------------------------------------------------------------
// The tables: id -> name

namespace {

constexpr std::size_t NAME_MAX_BYTES = 1024;   // longer names are cut: a comment holds 70 characters

struct entry {
    std::uint64_t key;    // the id + 1; 0 for a free slot
    std::uint32_t text;   // where the name lies in names
    std::uint16_t length;
    std::uint8_t wanted;  // the name holds the text asked for (or nothing is asked)
};

struct table {
    grow_block slots;     // of entry, a power of two, at most half full
    std::size_t used;
};

table players = {{nullptr, 0}, 0};
table rules = {{nullptr, 0}, 0};
table tournaments = {{nullptr, 0}, 0};
grow_block names = {nullptr, 0};
std::size_t names_used = 0;
grow_block rule_order = {nullptr, 0};   // the rules' ids as they came
std::size_t rules_seen = 0;

entry* slot_at(table* t, std::size_t i) {
    return static_cast<entry*>(t->slots.data) + i;
}

std::size_t capacity_of(const table* t) {
    return t->slots.data == nullptr ? 0 : t->slots.capacity;
}

void table_clear(table* t) {
    if (t->slots.data != nullptr) std::memset(t->slots.data, 0, capacity_of(t) * sizeof(entry));
    t->used = 0;
}

// The slot of key: its own, or the free one it would take.
entry* find_slot(table* t, std::uint64_t key) {
    std::size_t mask = capacity_of(t) - 1;
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (slot_at(t, i)->key != 0 && slot_at(t, i)->key != key) i = (i + 1) & mask;
    return slot_at(t, i);
}

const entry* table_find(table* t, std::uint64_t key) {
    if (t->used == 0) return nullptr;
    const entry* e = find_slot(t, key);
    return e->key == key ? e : nullptr;
}

// Twice the slots, every entry moved to its place among them; 0 when memory ran out.
int table_grow(table* t) {
    std::size_t old_capacity = capacity_of(t);
    std::size_t capacity = old_capacity < 64 ? 64 : old_capacity * 2;
    grow_block old = t->slots;
    grow_block fresh = {nullptr, 0};
    if (!grow_to(&fresh, capacity, sizeof(entry))) return 0;
    fresh.capacity = capacity;
    std::memset(fresh.data, 0, capacity * sizeof(entry));
    t->slots = fresh;
    for (std::size_t i = 0; i < old_capacity; i++) {
        const entry* e = static_cast<const entry*>(old.data) + i;
        if (e->key != 0) *find_slot(t, e->key) = *e;
    }
    std::free(old.data);
    return 1;
}

// The text's letters, the case of ASCII aside, hold wanted's.
int holds_text(const char* text, std::size_t length, const char* wanted) {
    std::size_t n = std::strlen(wanted);
    if (n > length) return 0;
    for (std::size_t at = 0; at + n <= length; at++) {
        std::size_t k = 0;
        while (k < n && ascii_lower(text[at + k]) == ascii_lower(wanted[k])) k++;
        if (k == n) return 1;
    }
    return 0;
}

// An entry for id with the name of pieces[0..count), joined by blanks, each
// without the blanks around it; a later entry of the same id replaces it.
void table_put(table* t, std::uint64_t id, const char* const* pieces, int count, const char* wanted) {
    if ((t->used + 1) * 2 > capacity_of(t) && !table_grow(t)) return;
    char joined[NAME_MAX_BYTES];
    std::size_t length = 0;
    for (int k = 0; k < count; k++) {
        const char* p = pieces[k];
        std::size_t n = std::strlen(p);
        while (n > 0 && is_blank(*p)) p++, n--;
        while (n > 0 && is_blank(p[n - 1])) n--;
        if (n == 0) continue;
        if (length > 0 && length < sizeof joined) joined[length++] = ' ';
        if (n > sizeof joined - length) n = sizeof joined - length;
        std::memcpy(joined + length, p, n);
        length += n;
    }
    if (!grow_to(&names, names_used + length + 1, 1)) return;
    char* text = static_cast<char*>(names.data) + names_used;
    std::memcpy(text, joined, length);
    entry* e = find_slot(t, id + 1);
    if (e->key == 0) t->used++;
    e->key = id + 1;
    e->text = static_cast<std::uint32_t>(names_used);
    e->length = static_cast<std::uint16_t>(length);
    e->wanted = wanted == nullptr || holds_text(text, length, wanted);
    names_used += length;
}

const char* name_of(const entry* e) {
    return static_cast<const char*>(names.data) + e->text;
}

// ---------------------------------------------------------------------------
// Attributes

const char* attribute(const char** attributes, const char* name) {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    }
    return nullptr;
}

// An id: digits alone, blanks around them aside. 0 when it is none.
int id_of(const char* text, std::uint64_t* id) {
    if (text == nullptr) return 0;
    while (is_blank(*text)) text++;
    std::uint64_t n = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9' && digits < 18; text++, digits++) n = n * 10 + static_cast<std::uint64_t>(*text - '0');
    while (is_blank(*text)) text++;
    if (digits == 0 || *text != '\0') return 0;
    *id = n;
    return 1;
}

// bresult, black's score: 1, 0 or 0.5 (written with or without trailing
// zeros, "1.0", "0.50"); RESULT_NONE for any other value.
int result_of(const char* text) {
    while (is_blank(*text)) text++;
    int whole = -1;
    if (*text == '0' || *text == '1') whole = *text++ - '0';
    int half = 0;
    if (*text == '.') {
        text++;
        if (*text == '5') half = 1, text++;
        while (*text == '0') text++;
    } else if (whole < 0) {
        return RESULT_NONE;
    }
    while (is_blank(*text)) text++;
    if (*text != '\0') return RESULT_NONE;
    if (whole < 0) whole = 0;
    if (half) return whole == 0 ? RESULT_DRAW : RESULT_NONE;
    return whole == 1 ? RESULT_BLACK : RESULT_WHITE;
}

// ---------------------------------------------------------------------------
// The reader

enum element_kind : std::uint8_t { EL_OTHER, EL_DATABASE, EL_RULES, EL_PLAYERS, EL_TOURNAMENTS, EL_GAMES, EL_GAME, EL_MOVE };

constexpr int DEPTH_MAX = 64;   // deeper elements are not the archive's: read past

struct game_state {
    int carrying;          // its moves go to the library
    long id;
    int result;            // RESULT_*, RESULT_UNKNOWN without one
    int have_black, have_white;
    std::uint32_t black_text, white_text;
    std::uint16_t black_length, white_length;
    carry_line line;
    carry_place place;
    int moves;             // moves carried or cut, within max_moves
    int all_moves;
    char token[8];
    int token_length;      // -1 once the token is too long to be a move
};

struct reader {
    xml_stream* xml;
    const rif_read_options* options;
    rif_game_done done;
    element_kind stack[DEPTH_MAX];
    int depth;
    int root_checked;
    const char* error;
    game_state game;
};

element_kind kind_of(const char* name, element_kind parent) {
    switch (parent) {
    case EL_DATABASE:
        if (std::strcmp(name, "rules") == 0) return EL_RULES;
        if (std::strcmp(name, "players") == 0) return EL_PLAYERS;
        if (std::strcmp(name, "tournaments") == 0) return EL_TOURNAMENTS;
        if (std::strcmp(name, "games") == 0) return EL_GAMES;
        return EL_OTHER;
    case EL_GAMES: return std::strcmp(name, "game") == 0 ? EL_GAME : EL_OTHER;
    case EL_GAME: return std::strcmp(name, "move") == 0 ? EL_MOVE : EL_OTHER;
    default: return EL_OTHER;
    }
}

// Tables: <rule id name>, <player id name surname>, <tournament id name>.
void read_entry(reader& r, element_kind parent, const char* name, const char** attributes) {
    table* t = nullptr;
    const char* wanted = nullptr;
    const char* pieces[2] = {attribute(attributes, "name"), nullptr};
    int count = 1;
    if (parent == EL_RULES && std::strcmp(name, "rule") == 0) {
        t = &rules;
        wanted = r.options->rule;
    } else if (parent == EL_PLAYERS && std::strcmp(name, "player") == 0) {
        t = &players;
        pieces[1] = attribute(attributes, "surname");
        count = 2;
    } else if (parent == EL_TOURNAMENTS && std::strcmp(name, "tournament") == 0) {
        t = &tournaments;
        wanted = r.options->tournament;
    }
    std::uint64_t id = 0;
    if (t == nullptr || !id_of(attribute(attributes, "id"), &id)) return;
    if (pieces[0] == nullptr) pieces[0] = "";
    if (pieces[1] == nullptr) count = 1;
    table_put(t, id, pieces, count, wanted);
    if (t != &rules) return;
    const entry* e = table_find(t, id + 1);
    if (e != nullptr && wanted != nullptr && e->wanted) rif_notes.rules_wanted++;
    if (grow_to(&rule_order, rules_seen + 1, sizeof(std::uint64_t)))
        static_cast<std::uint64_t*>(rule_order.data)[rules_seen++] = id;
}

// The entry an id attribute of a game names, or null; an id given that the
// archive does not name is counted (a game without the attribute is not).
const entry* named(table* t, const char** attributes, const char* name, long* unknown) {
    const char* value = attribute(attributes, name);
    if (value == nullptr || value[0] == '\0') return nullptr;
    std::uint64_t id = 0;
    const entry* e = id_of(value, &id) ? table_find(t, id + 1) : nullptr;
    if (e == nullptr) (*unknown)++;
    return e;
}

const char* player_text(const entry* e, std::uint32_t* text, std::uint16_t* length) {
    if (e == nullptr) return nullptr;
    *text = e->text;
    *length = e->length;
    return name_of(e);
}

void game_start(reader& r, const char** attributes) {
    game_state& g = r.game;
    rif_notes.games++;
    g.carrying = 0;
    g.moves = g.all_moves = 0;
    g.token_length = 0;
    std::uint64_t id = 0;
    g.id = id_of(attribute(attributes, "id"), &id) && id <= 0x7FFFFFFF ? static_cast<long>(id) : rif_notes.games;
    const entry* black = named(&players, attributes, "black", &rif_notes.unknown_players);
    const entry* white = named(&players, attributes, "white", &rif_notes.unknown_players);
    const entry* rule = named(&rules, attributes, "rule", &rif_notes.unknown_rules);
    const entry* tournament = named(&tournaments, attributes, "tournament", &rif_notes.unknown_tournaments);
    const char* bresult = attribute(attributes, "bresult");
    g.result = RESULT_UNKNOWN;
    if (bresult == nullptr || bresult[0] == '\0') {
        rif_notes.no_results++;
    } else {
        g.result = result_of(bresult);
        if (g.result == RESULT_NONE) {
            g.result = RESULT_UNKNOWN;
            rif_notes.bad_results++;
        }
    }
    if (r.options->rule != nullptr && (rule == nullptr || !rule->wanted)) {
        rif_notes.other_rules++;
        return;
    }
    if (r.options->tournament != nullptr && (tournament == nullptr || !tournament->wanted)) {
        rif_notes.other_tournaments++;
        return;
    }
    g.black_length = g.white_length = 0;
    const char* black_name = player_text(black, &g.black_text, &g.black_length);
    const char* white_name = player_text(white, &g.white_text, &g.white_length);
    g.have_black = black != nullptr;
    g.have_white = white != nullptr;
    if (!carry_players_wanted(black_name, g.black_length, white_name, g.white_length)) return;
    g.carrying = 1;
    carry_tree_start();
    carry_line_start(&g.line);
    carry_place_start(&g.place, BOARD_LINES, BOARD_LINES);
}

// One move of the h8 notation: a letter, then the row's number from the
// bottom without a leading zero; a letter beyond o or a row beyond 15 is a
// point off the board. 0 when the token is no move at all.
int move_square(game_state& g, int* square) {
    if (g.token_length < 2) return 0;
    char letter = ascii_lower(g.token[0]);
    if (letter < 'a' || letter > 'z' || g.token[1] < '1' || g.token[1] > '9') return 0;
    int number = 0;
    for (int k = 1; k < g.token_length; k++) {
        if (g.token[k] < '0' || g.token[k] > '9') return 0;
        number = number * 10 + (g.token[k] - '0');
    }
    *square = carry_place_square(&g.place, letter - 'a' + 1, BOARD_LINES + 1 - number);
    return 1;
}

void end_token(reader& r) {
    game_state& g = r.game;
    if (g.token_length == 0) return;
    int square = SQUARE_OFF;
    int is_move = g.token_length > 0 && move_square(g, &square);
    g.token_length = 0;
    g.all_moves++;
    if (r.options->max_moves != 0 && g.moves == r.options->max_moves) return;
    g.moves++;
    if (is_move) {
        carry_play(&g.line, square, 1);
    } else if (g.line.state == CARRY_LIVE) {
        rif_notes.bad_moves++;
        g.line.state = CARRY_LOST;
    } else {
        carry_skip(&g.line, 1);
    }
}

void move_text(reader& r, const char* text, int length) {
    game_state& g = r.game;
    if (!g.carrying) return;
    for (int i = 0; i < length; i++) {
        if (is_blank(text[i])) {
            end_token(r);
        } else if (g.token_length >= 0 && g.token_length < static_cast<int>(sizeof g.token)) {
            g.token[g.token_length++] = text[i];
        } else {
            g.token_length = -1;   // ends as no move
        }
    }
}

void put_utf8(const char* text, std::size_t length) {
    for (std::size_t at = 0; at < length;) {
        std::uint32_t code = utf8_next(text, &at, length);
        carry_text_code(code == CHAR_INVALID ? CARRY_BAD_CHAR : code, 0, 0);
    }
}

// A player's name as a piece of the result comment, "?" for an id the
// archive does not name.
void put_player(std::uint32_t node, int have, std::uint32_t text, std::uint16_t length) {
    carry_text_begin(node);
    const char* name = static_cast<const char*>(names.data) + text;
    std::size_t size = length;
    if (have) carry_player_name(&name, &size);
    if (have && size > 0) put_utf8(name, size);
    else carry_text_char('?', CHAR_KEPT);
    carry_text_end();
}

// The result and the players as the comment of the game's last move; none
// when its line was cut short, which ends elsewhere than the game did.
void put_result(const game_state& g) {
    std::uint32_t node = g.line.node;
    if (!carry_opts.result || node == 0 || carry_has_text(node)) return;
    if (g.line.state != CARRY_LIVE) {
        carried.cut_results++;
        return;
    }
    carry_result_word(node, g.result);
    put_player(node, g.have_black, g.black_text, g.black_length);
    carry_text_begin(node);
    carry_text_char('-', CHAR_KEPT);
    carry_text_end();
    put_player(node, g.have_white, g.white_text, g.white_length);
    carry_result(node);
}

void game_end(reader& r) {
    game_state& g = r.game;
    if (!g.carrying) return;
    g.carrying = 0;
    if (g.token_length != 0) end_token(r);
    if (g.all_moves == 0) {
        rif_notes.no_moves++;
        carry_tree_end();
        return;
    }
    put_result(g);
    carry_tree_end();
    if (r.done != nullptr) r.done(g.id);
}

void on_start(void* user, const char* name, const char** attributes) {
    reader& r = *static_cast<reader*>(user);
    if (!r.root_checked) {
        r.root_checked = 1;
        if (std::strcmp(name, "database") != 0) {
            r.error = "not an archive of games: its root element is not <database>";
            xml_stop(r.xml);
            return;
        }
        r.stack[r.depth++] = EL_DATABASE;
        return;
    }
    element_kind parent = r.depth > 0 && r.depth <= DEPTH_MAX ? r.stack[r.depth - 1] : EL_OTHER;
    element_kind kind = kind_of(name, parent);
    if (r.depth < DEPTH_MAX) r.stack[r.depth] = kind;
    r.depth++;
    if (kind == EL_GAME) game_start(r, attributes);
    else if (kind == EL_OTHER) read_entry(r, parent, name, attributes);
}

void on_end(void* user, const char*) {
    reader& r = *static_cast<reader*>(user);
    element_kind kind = r.depth > 0 && r.depth <= DEPTH_MAX ? r.stack[r.depth - 1] : EL_OTHER;
    if (kind == EL_MOVE) end_token(r);
    else if (kind == EL_GAME) game_end(r);
    if (r.depth > 0) r.depth--;
}

void on_text(void* user, const char* text, int length) {
    reader& r = *static_cast<reader*>(user);
    if (r.depth > 0 && r.depth <= DEPTH_MAX && r.stack[r.depth - 1] == EL_MOVE) move_text(r, text, length);
}

void tables_start() {
    table_clear(&players);
    table_clear(&rules);
    table_clear(&tournaments);
    names_used = 0;
    rules_seen = 0;
    rif_notes = rif_counts{};
}

}  // namespace

void rif_rule_names(char* out, std::size_t size) {
    std::size_t used = 0;
    out[0] = '\0';
    for (std::size_t i = 0; i < rules_seen; i++) {
        const entry* e = table_find(&rules, static_cast<std::uint64_t*>(rule_order.data)[i] + 1);
        if (e == nullptr) continue;
        int n = std::snprintf(out + used, size - used, "%s%.*s", used > 0 ? ", " : "", static_cast<int>(e->length),
                              name_of(e));
        if (n < 0 || static_cast<std::size_t>(n) >= size - used) break;
        used += static_cast<std::size_t>(n);
    }
}

int rif_carry(record_source* source, const rif_read_options* options, rif_game_done done, const char** error) {
    static char error_text[200];
    static char block[RECORD_HEAD_SIZE];
    tables_start();
    reader r = {};
    r.options = options;
    r.done = done;
    xml_handlers handlers = {&r, on_start, on_end, on_text};
    r.xml = xml_open(&handlers);
    if (r.xml == nullptr) {
        *error = "not enough memory to read it";
        return 0;
    }
    const char* why = nullptr;
    int read_failed = 0;
    int ok = xml_feed(r.xml, source->head, source->head_size, 0);
    while (ok) {
        // A file that ended within its head has nothing more to read.
        long got = source->file.at_end ? 0 : record_next_block(source, block, sizeof block, &why);
        if (got < 0) {
            read_failed = 1;
            break;
        }
        ok = xml_feed(r.xml, block, static_cast<std::size_t>(got), got == 0);
        if (got == 0) break;
    }
    // A document that ends or breaks inside a game: its moves are in the
    // pool already, so its tree is closed as any other, and the library
    // stays whole (though nothing of it is written after such a fault).
    if (r.game.carrying) {
        r.game.carrying = 0;
        carry_tree_end();
    }
    unsigned long line = 0;
    unsigned long column = 0;
    const char* problem = xml_error(r.xml, &line, &column);
    if (problem != nullptr) {
        std::snprintf(error_text, sizeof error_text, "not well-formed XML (%s) at line %lu, column %lu", problem, line,
                      column);
        *error = error_text;
    } else if (r.error != nullptr) {
        *error = r.error;
    } else if (read_failed) {
        *error = why;
    }
    xml_close(r.xml);
    return ok && !read_failed && problem == nullptr && r.error == nullptr;
}
