// The moves of one game tree carried into the pool: each move is followed
// when the library has it, else made and linked among its parent's replies
// in square order, so every move found, added or skipped is found, added or
// skipped exactly as a merge of the tree's library table (Ctrl-A) would,
// with no table written or parsed. The replies of a busy move are looked up
// by square instead of walked. Only moves the game made take their comments
// and marks. The moves go into the pool as they are read, and only what
// must wait for the tree's end is held back: the comments, marks and flags,
// given to the moves they belong to once the tree is whole (a comment may
// still grow, and a move the game reached twice takes only the first one's),
// and the counts of moves below. With --fold the orientation is known only
// at the end, so the tree is gathered whole in storage that grows with it
// and then merged, move by move, the same way. Either way a tree of any size
// is carried whatever the pool holds, and the pool grows as a merge's does.
#include "records/carry.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "comments/results.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "records/grow.h"
#include "state/geometry.h"
#include "state/state.h"

carry_counts carried = {};
file_counts file_notes = {};
carry_options carry_opts = {};
int carry_check_stones = 1;

// ---------------------------------------------------------------------------
// Storage that grows

int grow_to(grow_block* b, std::size_t need, std::size_t size) {
    if (need <= b->capacity) return 1;
    std::size_t capacity = b->capacity < 64 ? 64 : b->capacity;
    while (capacity < need) capacity *= 2;
    void* data = std::realloc(b->data, capacity * size);
    if (data == nullptr) return 0;
    b->data = data;
    b->capacity = capacity;
    return 1;
}

// ---------------------------------------------------------------------------
// The file's counts

void carry_file_start() {
    carried = carry_counts{};
    file_notes = file_counts{};
}

// A file names few kinds of property, most of them again and again: the
// last one found is tried first.
void carry_count_property(std::uint64_t key, const char* name) {
    static int last = 0;
    if (last < file_notes.named_used && file_notes.named[last].key == key) {
        file_notes.named[last].count++;
        return;
    }
    for (int i = 0; i < file_notes.named_used; i++) {
        if (file_notes.named[i].key == key) {
            file_notes.named[i].count++;
            last = i;
            return;
        }
    }
    if (file_notes.named_used == NAMED_MAX) {
        file_notes.named_other++;
        return;
    }
    last = file_notes.named_used;
    named_count& c = file_notes.named[file_notes.named_used++];
    c.key = key;
    std::strncpy(c.name, name, sizeof c.name - 1);
    c.name[sizeof c.name - 1] = '\0';
    c.count = 1;
}

// ---------------------------------------------------------------------------
// Placement

int carry_place_start(carry_place* place, int width, int height) {
    *place = carry_place{width, height, 0, 0, 0};
    if (width == BOARD_LINES && height == BOARD_LINES) return 1;
    if (carry_opts.shift && width >= 1 && height >= 1) return 1;
    carried.other_size++;
    return 0;
}

int carry_place_square(carry_place* place, int x, int y) {
    if (x < 1 || y < 1 || x > place->width || y > place->height) return SQUARE_OFF;
    if (!place->placed) {
        place->placed = 1;
        if (carry_opts.shift) {
            place->dx = 8 - x;
            place->dy = 8 - y;
        }
    }
    x += place->dx;
    y += place->dy;
    if (x < 1 || x > BOARD_LINES || y < 1 || y > BOARD_LINES) return SQUARE_OFF;
    return square_at(x, y);
}

// ---------------------------------------------------------------------------
// The tree. Its moves are numbered 1..tree_size in the order they are read,
// move 1 the centre; the readers name a move by its number, 0 standing for
// the place before the first move. Gathered (with --fold), the tree's node n
// is move n, and node 0 holds what was met before the first move. Carried
// straight, the nodes are records of only the moves that were given
// something (a comment, a mark, flags), each naming its move; node 0 is
// again the place before the first move. A node's comment lies in the text
// storage with the kind of each character beside it, growing in place while
// it is the last one there; one that grows after another was begun moves
// once to the end, with room for COMMENT_MAX characters, so the storage
// stays near the size of the text read.

namespace {

struct tree_node {
    std::uint32_t child;  // first child; once merged, its move in the pool (merge_node); a record's move in the pool
    std::uint32_t sibling;   // once merged, the reply last in its move's list, when known
    std::uint32_t last;   // last child, for appending in order; once merged, the moves made below it
    std::uint32_t parent; // a record's: the number of its move
    std::uint32_t text;   // where the comment starts in the text storage
    std::uint8_t pos;
    std::uint8_t low;     // flag bits 3..0
    std::uint8_t mark;
    std::uint8_t len;
    std::uint8_t room;    // characters its place holds: len while it is last, else COMMENT_MAX
    std::uint8_t cut;
    std::uint8_t moved;   // pieces of its comment from nodes without a move
    std::uint8_t result;  // its comment holds the game's result
};

grow_block nodes = {nullptr, 0};
grow_block texts = {nullptr, 0};   // the characters of every comment
grow_block kinds = {nullptr, 0};   // and their kinds, byte for byte
std::uint32_t tree_size = 0;
std::size_t text_used = 0;
long held_comments = 0;   // comments of nodes without a move before the first move
std::uint32_t text_node = 0;   // the node the open piece of text goes to
int text_live = 0;             // a piece is open
int text_join = 0;             // a space goes before the piece's first character
int straight = 0;              // the tree goes into the pool as it is read (no --fold)
std::uint32_t records_used = 0;   // carried straight: the records 1..records_used
constexpr std::uint32_t NO_RECORD = 0xFFFFFFFFu;

tree_node* node_at(std::uint32_t n) {
    return static_cast<tree_node*>(nodes.data) + n;
}

std::uint8_t* text_of(const tree_node* n) {
    return static_cast<std::uint8_t*>(texts.data) + n->text;
}

std::uint8_t* kinds_of(const tree_node* n) {
    return static_cast<std::uint8_t*>(kinds.data) + n->text;
}

void clear_node(std::uint32_t n) {
    std::memset(node_at(n), 0, sizeof(tree_node));
}

}  // namespace

// Carried straight (below, with the merge): the merge's start, a move, the
// way back along the line, the record of a move (NO_RECORD when it has none
// and make is 0, or none could be had), and the tree's end.
static void begin_straight_merge();
static std::uint32_t straight_move(std::uint32_t parent, std::uint8_t pos);
static void straight_line_back(carry_line* line, std::uint32_t to);
static std::uint32_t straight_record(std::uint32_t move, int make);
static int end_straight_merge();

// The node that holds what move (0: the place before the first) was given.
static std::uint32_t record_of(std::uint32_t move, int make) {
    if (nodes.data == nullptr) return NO_RECORD;
    if (!straight || move == 0) return move;
    return straight_record(move, make);
}

void carry_tree_start() {
    tree_size = 0;
    text_used = 0;
    held_comments = 0;
    records_used = 0;
    straight = !carry_opts.fold;
    if (grow_to(&nodes, 2, sizeof(tree_node))) clear_node(0);
    if (straight) begin_straight_merge();
}

void carry_text_begin(std::uint32_t node) {
    std::uint32_t r = record_of(node, 1);
    text_node = r;
    text_live = r != NO_RECORD;
    if (text_live) text_join = node_at(r)->len > 0;
}

// Room for one more character of n's comment at the end of the storage; 0
// when memory ran out (the character is then lost as a cut one).
static int room_for_char(tree_node* n) {
    if (n->len < n->room) return 1;
    int fresh = n->len == 0;
    if (fresh || n->text + n->len == text_used) {
        if (!grow_to(&texts, text_used + 1, 1) || !grow_to(&kinds, text_used + 1, 1)) return 0;
        if (fresh) n->text = static_cast<std::uint32_t>(text_used);
        n->room = static_cast<std::uint8_t>(n->len + 1);
        text_used++;
        return 1;
    }
    std::size_t need = text_used + COMMENT_MAX;
    if (!grow_to(&texts, need, 1) || !grow_to(&kinds, need, 1)) return 0;
    if (n->len > 0) {
        std::memcpy(static_cast<std::uint8_t*>(texts.data) + text_used, text_of(n), n->len);
        std::memcpy(static_cast<std::uint8_t*>(kinds.data) + text_used, kinds_of(n), n->len);
    }
    n->text = static_cast<std::uint32_t>(text_used);
    n->room = COMMENT_MAX;
    text_used += COMMENT_MAX;
    return 1;
}

static void put_char(tree_node* n, std::uint8_t display, std::uint8_t kind) {
    if (n->len == COMMENT_MAX || !room_for_char(n)) {
        n->cut = 1;
        return;
    }
    text_of(n)[n->len] = display;
    kinds_of(n)[n->len] = kind;
    n->len++;
}

void carry_text_char(std::uint8_t display, carry_char_kind kind) {
    if (!text_live) return;
    tree_node* n = node_at(text_node);
    if (text_join) {
        text_join = 0;
        put_char(n, ' ', CHAR_KEPT);
    }
    put_char(n, display, kind);
}

// The six letters the library holds beside ASCII, and their display codes.
struct letter {
    std::uint32_t code;   // Unicode
    std::uint8_t display; // code page 437
};

static const letter letters[6] = {
    {0xE4, 132}, {0xE5, 134}, {0xC4, 142}, {0xC5, 143}, {0xF6, 148}, {0xD6, 153},
};

static int is_reserved(std::uint32_t code) {
    return code == '[' || code == '\\' || code == ']' || code == '{' || code == '|' || code == '}';
}

void carry_text_code(std::uint32_t code, int unknown_charset, int guessed) {
    if (code == CARRY_NO_CHAR) return;
    if (code == CARRY_HARD_BREAK) return carry_text_char(' ', CHAR_BREAK);
    if (code == '\t' || code == '\v' || code == '\f') code = ' ';
    if (code == CARRY_BAD_CHAR) return carry_text_char('?', unknown_charset ? CHAR_UNKNOWN : CHAR_FOREIGN);
    if (is_reserved(code)) return carry_text_char('?', CHAR_RESERVED);
    if (code >= 32 && code <= 126) return carry_text_char(static_cast<std::uint8_t>(code), CHAR_KEPT);
    for (const letter& l : letters) {
        if (l.code == code) return carry_text_char(l.display, guessed ? CHAR_GUESSED : CHAR_KEPT);
    }
    carry_text_char('?', guessed && code >= 0x80 ? CHAR_GUESSED : CHAR_FOREIGN);
}

void carry_text_end() {
    text_live = 0;
}

int carry_has_text(std::uint32_t node) {
    std::uint32_t r = record_of(node, 0);
    return r != NO_RECORD && node_at(r)->len > 0;
}

// Counted on the node, and in the report only when the library takes the
// comment (carry_tree_end).
std::uint32_t carry_loose_target(std::uint32_t node) {
    if (node == 0 && tree_size > 0) node = 1;   // a later variation of the tree's start
    if (node == 0) {
        held_comments++;
        return node;
    }
    std::uint32_t r = record_of(node, 1);
    if (r != NO_RECORD && node_at(r)->moved < 255) node_at(r)->moved++;
    return node;
}

void carry_result(std::uint32_t node) {
    std::uint32_t r = node != 0 ? record_of(node, 1) : NO_RECORD;
    if (r != NO_RECORD) node_at(r)->result = 1;
}

void carry_result_word(std::uint32_t node, int result) {
    const char* word = result == RESULT_BLACK ? "B+" : result == RESULT_WHITE ? "W+" : result == RESULT_DRAW ? "Draw" : "?";
    carry_text_begin(node);
    for (; *word != '\0'; ++word) carry_text_char(static_cast<std::uint8_t>(*word), CHAR_KEPT);
    carry_text_end();
}

// 1 when text begins with the lower-case word, the case of its letters aside.
static int starts_with_word(const char* text, std::size_t length, const char* word) {
    std::size_t k = 0;
    for (; word[k] != '\0'; ++k) {
        if (k >= length) return 0;
        char c = text[k] >= 'A' && text[k] <= 'Z' ? static_cast<char>(text[k] - 'A' + 'a') : text[k];
        if (c != word[k]) return 0;
    }
    return 1;
}

static int is_name_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

long games_of_others = 0;

static int plays(const char* name, std::size_t length) {
    if (name == nullptr) return 0;
    carry_player_name(&name, &length);
    return names_player(name, length, carry_opts.player);
}

int carry_players_wanted(const char* black, std::size_t black_length, const char* white, std::size_t white_length) {
    if (carry_opts.player == nullptr) return 1;
    int colour = carry_opts.player_colour;
    if (colour != RESULT_WHITE && plays(black, black_length)) return 1;
    if (colour != RESULT_BLACK && plays(white, white_length)) return 1;
    games_of_others++;
    return 0;
}

void carry_player_name(const char** text, std::size_t* length) {
    const char* t = *text;
    std::size_t n = *length;
    for (std::size_t i = 0; i < n; i++) {
        if (t[i] == ' ' || static_cast<unsigned char>(t[i]) >= 0x80) return;
    }
    const char prefix[] = "pbrain-";
    const std::size_t p = sizeof prefix - 1;
    if (n > p && starts_with_word(t, n, prefix)) {
        t += p;
        n -= p;
    }
    // The extension: a dot and one to four letters or digits at the end.
    std::size_t dot = n;
    while (dot > 0 && n - dot < 5 && is_name_letter(t[dot - 1])) --dot;
    if (dot > 1 && dot < n && t[dot - 1] == '.') n = dot - 1;
    *text = t;
    *length = n;
}

void carry_mark(std::uint32_t node) {
    if (node == 0 && tree_size > 0) node = 1;
    std::uint32_t r = record_of(node, 1);
    if (r != NO_RECORD) node_at(r)->mark = 1;
}

void carry_low_flags(std::uint32_t node, std::uint8_t bits) {
    if (node == 0 && tree_size > 0) node = 1;
    std::uint32_t r = record_of(node, 1);
    if (r != NO_RECORD) node_at(r)->low = bits & 0x0F;
}

static std::uint32_t take_node(std::uint8_t pos) {
    if (!grow_to(&nodes, std::size_t{tree_size} + 2, sizeof(tree_node))) return 0;
    std::uint32_t n = ++tree_size;
    clear_node(n);
    node_at(n)->pos = pos;
    return n;
}

// What came before the first move belongs to it, ahead of its own text.
static void take_held(tree_node* root, tree_node* held) {
    root->moved = static_cast<std::uint8_t>(held_comments < 255 ? held_comments : 255);
    root->mark = held->mark;
    root->low = held->low;
    if (held->len == 0) return;
    root->text = held->text;
    root->room = held->room;
    root->len = held->len;
    root->cut = held->cut;
    held->text = 0;
    held->room = 0;
    held->len = 0;
}

std::uint32_t carry_move(std::uint32_t parent, std::uint8_t pos) {
    if (straight) return straight_move(parent, pos);
    if (parent == 0) {
        if (tree_size > 0) return 1;
        if (take_node(CENTRE_POS) == 0) {
            carried.skipped_moves++;
            return 0;
        }
        take_held(node_at(1), node_at(0));
        return 1;
    }
    std::uint32_t n = take_node(pos);
    if (n == 0) {
        carried.skipped_moves++;
        return 0;
    }
    tree_node* p = node_at(parent);
    node_at(n)->parent = parent;
    if (p->child == 0) p->child = n;
    else node_at(p->last)->sibling = n;
    p->last = n;
    return n;
}

// ---------------------------------------------------------------------------
// A line of play

void carry_line_start(carry_line* line) {
    *line = carry_line{0, 0, CARRY_LIVE, {0, 0, 0, 0}};
}

static int stone_at(const carry_line* line, int square) {
    return (line->stones[square >> 6] >> (square & 63)) & 1;
}

static void flip_stone(carry_line* line, int square) {
    line->stones[square >> 6] ^= std::uint64_t{1} << (square & 63);
}

// The stones of the moves from line->node back up to node `to` (an ancestor)
// come off the board; each move is taken off once, as it was put on once.
void carry_line_back(carry_line* line, std::uint32_t to) {
    if (straight) {
        straight_line_back(line, to);
        return;
    }
    if (nodes.data == nullptr) return;
    for (std::uint32_t n = line->node; n != to && n != 0; n = node_at(n)->parent) {
        if (stone_at(line, node_at(n)->pos)) flip_stone(line, node_at(n)->pos);
    }
}

void carry_play(carry_line* line, int square, int right_player) {
    if (line->state != CARRY_LIVE) {
        carry_skip(line, 1);
        return;
    }
    int depth = line->depth + 1;
    carry_state why = CARRY_LOST;
    if (depth > MAX_LINE) {
        carried.too_deep++;
        why = CARRY_TOO_DEEP;
    } else if (square == SQUARE_PASS) {
        carried.passes++;
    } else if (square == SQUARE_OFF) {
        carried.off_board++;
    } else if (!right_player) {
        carried.wrong_player++;
    } else if (depth == 1 && square != CENTRE_POS) {
        carried.not_centre++;
    } else if (carry_check_stones && stone_at(line, square)) {
        carried.occupied++;
    } else {
        std::uint32_t n = carry_move(line->node, static_cast<std::uint8_t>(square));
        if (n != 0) {
            if (!stone_at(line, square)) flip_stone(line, square);
            line->node = n;
            line->depth = depth;
            return;
        }
        why = CARRY_NO_SPACE;   // counted by carry_move
    }
    line->depth = depth;
    line->state = why;
}

void carry_skip(const carry_line* line, long moves) {
    if (line->state == CARRY_NO_SPACE) carried.skipped_moves += moves;
    else if (line->state == CARRY_TOO_DEEP) carried.too_deep += moves;
    else carried.below += moves;
}

// ---------------------------------------------------------------------------
// Orientation: the eight symmetries of the board (state/geometry.h)

// The smallest sequence wins: the first move where two turns differ decides,
// the square nearer the top row, and in one row nearer the left, being smaller.
static grow_block fold_squares = {nullptr, 0};
static grow_block fold_matches = {nullptr, 0};

// How many moves of the tree turned by turn the library holds already along
// one line, the centre counted: each node's move followed from its parent's.
static int depth_known(int turn, std::uint32_t* match, std::uint16_t* depth) {
    int deepest = 1;
    match[1] = 1;
    depth[1] = 1;
    for (std::uint32_t n = 2; n <= tree_size; n++) {
        std::uint32_t from = match[node_at(n)->parent];
        match[n] = from != 0 ? find_child(from, symmetric_square(turn, node_at(n)->pos)) : 0;
        depth[n] = static_cast<std::uint16_t>(depth[node_at(n)->parent] + 1);
        if (match[n] != 0 && depth[n] > deepest) deepest = depth[n];
    }
    return deepest;
}

// The turns among which the canonical rule chooses: all eight, or with
// fold_to_library those that put the tree where the library holds the
// longest part of it (when any holds more than the centre).
static int library_turns(int* allowed) {
    for (int t = 0; t < SYMMETRIES; t++) allowed[t] = 1;
    if (!carry_opts.fold_to_library || lib_used == 0) return 0;
    std::size_t bytes = std::size_t{tree_size + 1} * (sizeof(std::uint32_t) + sizeof(std::uint16_t));
    if (!grow_to(&fold_matches, bytes, 1)) return 0;
    std::uint32_t* match = static_cast<std::uint32_t*>(fold_matches.data);
    std::uint16_t* depth = reinterpret_cast<std::uint16_t*>(match + tree_size + 1);
    int known[SYMMETRIES];
    int deepest = 1;
    for (int t = 0; t < SYMMETRIES; t++) {
        known[t] = depth_known(t, match, depth);
        if (known[t] > deepest) deepest = known[t];
    }
    if (deepest == 1) return 0;
    for (int t = 0; t < SYMMETRIES; t++) allowed[t] = known[t] == deepest;
    return 1;
}

// The smallest sequence among the allowed turns.
static int smallest_turn(const std::uint8_t* squares, std::size_t count, const int* allowed) {
    int best = -1;
    for (int turn = 0; turn < SYMMETRIES; turn++) {
        if (!allowed[turn]) continue;
        if (best < 0) {
            best = turn;
            continue;
        }
        for (std::size_t i = 0; i < count; i++) {
            std::uint8_t a = symmetric_square(turn, squares[i]);
            std::uint8_t b = symmetric_square(best, squares[i]);
            if (a == b) continue;
            if (a < b) best = turn;
            break;
        }
    }
    return best;
}

int carry_canonical_turn(const std::uint8_t* squares, std::size_t count) {
    int all[SYMMETRIES];
    for (int& t : all) t = 1;
    return smallest_turn(squares, count, all);
}

static void fold_tree() {
    if (tree_size < 2 || !grow_to(&fold_squares, tree_size, 1)) return;
    std::uint8_t* squares = static_cast<std::uint8_t*>(fold_squares.data);
    for (std::uint32_t n = 2; n <= tree_size; n++) squares[n - 2] = node_at(n)->pos;
    int allowed[SYMMETRIES];
    if (library_turns(allowed)) carried.joined_lines++;
    int turn = smallest_turn(squares, tree_size - 1, allowed);
    if (turn == 0) return;
    for (std::uint32_t n = 2; n <= tree_size; n++) node_at(n)->pos = symmetric_square(turn, node_at(n)->pos);
}

// ---------------------------------------------------------------------------
// The merge: each move of the tree followed or added in the pool

namespace {

long tree_comments = 0;
long tree_marks = 0;
long made = 0;            // nodes the merge made
long comments_stored = 0;
long comments_skipped = 0;
long marks_added = 0;

// The pool's top when the game's merge began: a node above it was made by
// the merge, and so was one at or below it that the merge took from the free
// list, which is marked one bit a node as it is taken (the map is made when
// the first such node is). A second move of the tree on its square follows
// it, its comment is not taken, and that comment's characters count as
// those of a new move's (the library did not have the move); without the
// map's memory such a comment goes uncounted.
std::uint32_t top_before = 0;
std::uint8_t* taken_free = nullptr;
int taken_free_failed = 0;
int pool_grown = 0;
int info_grown = 0;

void begin_made_here() {
    top_before = lib_top;
    taken_free = nullptr;
    taken_free_failed = 0;
}

void end_made_here() {
    std::free(taken_free);
    taken_free = nullptr;
}

void note_taken_free(std::uint32_t n) {
    if (taken_free == nullptr && !taken_free_failed) {
        taken_free = static_cast<std::uint8_t*>(std::calloc(top_before / 8 + 1, 1));
        taken_free_failed = taken_free == nullptr;
    }
    if (taken_free != nullptr) taken_free[n / 8] = static_cast<std::uint8_t>(taken_free[n / 8] | 1u << (n % 8));
}

int made_here(std::uint32_t n) {
    if (n > top_before) return 1;
    return taken_free != nullptr && (taken_free[n / 8] >> (n % 8) & 1) != 0;
}

std::uint32_t alloc_noting_free() {
    int from_free = free_head != 0;
    std::uint32_t n = node_alloc();
    if (n != 0 && from_free) note_taken_free(n);
    return n;
}

// The arenas grow as a load's or a merge's do: doubling, by at least the
// run's wanted free space, up to the hard maximum, and after the game the
// wanted free space is left on top of what it filled.
std::uint32_t merge_alloc() {
    std::uint32_t n = alloc_noting_free();
    if (n != 0 || lib_size >= POOL_NODES_MAX) return n;
    arena_grow(arena_doubled(lib_size, 0, pool_nodes_wanted), info_size);
    pool_grown = 1;
    return alloc_noting_free();
}

int merge_store_comment(std::uint32_t node) {
    if (store_comment(node, 0)) return 1;
    if (info_size >= INFO_BYTES_MAX) return 0;
    arena_grow(lib_size, arena_doubled(info_size, info_next + comment_len, info_bytes_wanted));
    info_grown = 1;
    return store_comment(node, 0);
}

void leave_room_after_growth() {
    arena_leave_room(pool_grown, info_grown);
    recount_info_free();
}

void count_kind(std::uint8_t kind) {
    switch (kind) {
    case CHAR_FOREIGN: carried.foreign_chars++; break;
    case CHAR_RESERVED: carried.reserved_chars++; break;
    case CHAR_BREAK: carried.line_breaks++; break;
    case CHAR_GUESSED: carried.guessed_chars++; break;
    case CHAR_UNKNOWN: carried.unknown_chars++; break;
    default: break;
    }
}

// What the comment of a move the library did not have before the game
// brings, counted: only a new move takes its comment, so only those change
// it (a second move of the tree on a square the game itself added counts
// here, and its comment then as one the merge did not take).
void count_taken_comment(std::uint32_t n, const tree_node* t) {
    if (t->cut) carried.cut_comments++;
    if (n == 1) carried.centre_comments += t->moved;
    else carried.moved_comments += t->moved;
    carried.results += t->result;
    const std::uint8_t* kind = kinds_of(t);
    for (int i = 0; i < t->len; i++) count_kind(kind[i]);
}

// The comment in the stored form, end mark on its last byte, for store_comment.
void comment_to_buf(const tree_node* t) {
    const std::uint8_t* text = text_of(t);
    for (int i = 0; i < t->len; i++) {
        std::uint8_t c = text[i];
        to_stored_char(&c);
        comment_buf[i + 1] = c;
    }
    comment_len = t->len;
    comment_buf[comment_len] |= 0x80;
}

void take_result(std::uint32_t n, const tree_node* t, std::uint32_t found) {
    count_taken_comment(n, t);
    comment_to_buf(t);
    if (merge_store_comment(found)) comments_stored++;
    else comments_skipped++;
}

// The flags a new node starts with, as a library file's record of it gives
// them (the writer sets the sibling, leaf and comment bits afresh).
std::uint8_t flags_of(std::uint32_t n, const tree_node* t) {
    std::uint8_t flags = t->low;
    if (t->sibling != 0) flags |= FLAG_SIBLING;
    if (n != 1 && t->child == 0) flags |= FLAG_LEAF;
    if (t->len > 0) flags |= FLAG_COMMENT;
    if (t->mark) flags |= FLAG_MARK;
    return flags;
}

// ---------------------------------------------------------------------------
// Reply tables: the replies of busy moves by square

// In a library of many games a few moves have very many replies (the centre
// and the moves right after it up to 224 each), and a scan of such a list
// walks a hundred pool nodes for every game, each a cache miss. A move
// whose scan was long gets a table of its replies by square, with a bit a
// square to find the reply a new one goes after. A table gives the answer
// the scan gives, so it is made only for a list in strictly ascending order
// (the scan's own order; a library merged into may hold others). Tables
// speak of one version of the pool's moves: when lib_generation shows a
// change the merges did not make, they are all dropped.

constexpr int TABLE_AFTER_HOPS = 16;           // a longer scan makes a table
constexpr std::uint32_t TABLES_MAX = 1024;     // about 1 KiB each
constexpr std::uint32_t TABLE_SLOTS = 4096;    // the move -> table map, at most half full
constexpr std::uint32_t NO_TABLE = 0xFFFFFFFFu;   // its list is not in strictly ascending order
constexpr int TABLE_SQUARES = 256;

struct reply_table {
    std::uint32_t reply[TABLE_SQUARES];   // the reply on each square, 0: none
    std::uint64_t present[TABLE_SQUARES / 64];
};

grow_block tables = {nullptr, 0};
std::uint32_t tables_used = 0;
std::uint32_t slots_used = 0;
std::uint32_t slot_move[TABLE_SLOTS];    // 0: a free slot
std::uint32_t slot_table[TABLE_SLOTS];   // the table's index, or NO_TABLE
std::uint32_t tables_generation = 0;

reply_table* table_at(std::uint32_t i) {
    return static_cast<reply_table*>(tables.data) + i;
}

// Called as each game's merge begins.
void check_tables() {
    if (tables_generation == lib_generation || slots_used == 0) {
        tables_generation = lib_generation;
        return;
    }
    std::memset(slot_move, 0, sizeof slot_move);
    tables_used = 0;
    slots_used = 0;
    tables_generation = lib_generation;
}

// Called after the merge's own change of lib_generation.
void tables_follow_merge() {
    tables_generation = lib_generation;
}

std::uint32_t slot_of(std::uint32_t move) {
    std::uint32_t slot = (move * 2654435761u) >> 20;   // TABLE_SLOTS = 2^12
    while (slot_move[slot] != 0 && slot_move[slot] != move) slot = (slot + 1) & (TABLE_SLOTS - 1);
    return slot;
}

// The table of move's replies, or null.
reply_table* table_of(std::uint32_t move) {
    if (slots_used == 0) return nullptr;
    std::uint32_t slot = slot_of(move);
    if (slot_move[slot] == 0 || slot_table[slot] == NO_TABLE) return nullptr;
    return table_at(slot_table[slot]);
}

int has_reply(const reply_table* t, int square) {
    return (t->present[square >> 6] >> (square & 63)) & 1;
}

// The reply on the highest square below square, 0 when there is none.
std::uint32_t reply_below(const reply_table* t, int square) {
    int word = square >> 6;
    std::uint64_t bits = t->present[word] & ((std::uint64_t{1} << (square & 63)) - 1);
    while (bits == 0) {
        if (word == 0) return 0;
        bits = t->present[--word];
    }
    return t->reply[word * 64 + 63 - std::countl_zero(bits)];
}

void put_reply(reply_table* t, std::uint32_t reply) {
    int square = lib_pool[reply].pos;
    t->reply[square] = reply;
    t->present[square >> 6] |= std::uint64_t{1} << (square & 63);
}

// A table for move's replies, when there is room for one and its list is in
// strictly ascending order; else the move is remembered as having none.
void make_table(std::uint32_t move) {
    if (slots_used >= TABLE_SLOTS / 2) return;
    std::uint32_t slot = slot_of(move);
    if (slot_move[slot] != 0) return;
    std::uint32_t index = NO_TABLE;
    if (tables_used < TABLES_MAX && grow_to(&tables, tables_used + 1, sizeof(reply_table))) {
        reply_table* t = table_at(tables_used);
        std::memset(t, 0, sizeof *t);
        int last = -1;
        std::uint32_t cur = lib_pool[move].child;
        for (; cur != 0 && lib_pool[cur].pos > last; cur = lib_pool[cur].sibling) {
            last = lib_pool[cur].pos;
            put_reply(t, cur);
        }
        if (cur == 0) index = tables_used++;
    }
    slot_move[slot] = move;
    slot_table[slot] = index;
    slots_used++;
}

// The reply of parent on square, or 0 with the replies a new one goes after
// (*before, 0: first) and before (*next): the scan stops at the first reply
// not below the square, which is the move or the one it goes before.
std::uint32_t find_reply(std::uint32_t parent, std::uint8_t square, std::uint32_t* before, std::uint32_t* next) {
    std::uint32_t cur = lib_pool[parent].child;
    if (cur == 0) return 0;
    if (const reply_table* t = table_of(parent)) {
        if (has_reply(t, square)) return t->reply[square];
        *before = reply_below(t, square);
        *next = *before != 0 ? lib_pool[*before].sibling : cur;
        return 0;
    }
    int hops = 0;
    std::uint32_t last = 0;
    while (cur != 0 && lib_pool[cur].pos < square) {
        last = cur;
        cur = lib_pool[cur].sibling;
        hops++;
    }
    if (hops >= TABLE_AFTER_HOPS) make_table(parent);
    *before = last;
    if (cur != 0 && lib_pool[cur].pos == square) return cur;
    *next = cur;
    return 0;
}

// A reply the merge linked below parent, put in parent's table.
void reply_added(std::uint32_t parent, std::uint32_t reply) {
    if (reply_table* t = table_of(parent)) put_reply(t, reply);
}

// Tree node n goes to its move in the pool: followed when its parent's move
// has a reply on its square, else made and linked in square order, where
// the one scan for it stopped (the
// root, node 1, is the pool's root, made when the pool is empty). A move that
// finds no room is skipped with every move below it, each counted as a
// skipped move; when the root found none, nothing below it is placed.
// Returns the move, with MADE set when the merge made it, or 0; nodes are
// merged in the order they were made, each after its parent, and once merged
// a node's `child` holds this answer (its own replies are found by then).
constexpr std::uint32_t MADE = 0x80000000u;

std::uint32_t in_pool(std::uint32_t n) { return node_at(n)->child & ~MADE; }

// The tree's first move: the pool's root, made when the pool is empty.
std::uint32_t place_root(std::uint8_t flags) {
    if (lib_used > 0) return 1;
    std::uint32_t p = merge_alloc();
    if (p == 0) {
        carried.skipped_moves++;
        return 0;
    }
    node_init(p, CENTRE_POS, flags);
    made++;
    return p | MADE;
}

// A move on pos below the pool's move parent (0 when that one was skipped;
// root_placed whether the tree's first move was placed). *tail is the reply
// last in parent's list when this tree added it there, kept up to date.
std::uint32_t place_reply(std::uint32_t parent, std::uint8_t pos, std::uint32_t* tail, std::uint8_t flags,
                          int root_placed) {
    if (parent == 0) {
        if (root_placed) carried.skipped_moves++;
        return 0;
    }
    std::uint32_t found = 0;
    std::uint32_t before = 0;   // the reply a new move goes after, 0: first
    std::uint32_t next = 0;     // and the one it goes before
    // A reply above the one last in the list goes after it: every other
    // reply is below that one, so a scan would walk them all.
    if (*tail != 0 && pos > lib_pool[*tail].pos) before = *tail;
    else found = find_reply(parent, pos, &before, &next);
    if (found != 0) return found;
    std::uint32_t p = merge_alloc();
    if (p == 0) {
        carried.skipped_moves++;
        return 0;
    }
    node_init(p, pos, flags);
    lib_pool[p].sibling = next;
    if (before == 0) lib_pool[parent].child = p;
    else lib_pool[before].sibling = p;
    reply_added(parent, p);
    if (next == 0) *tail = p;
    made++;
    return p | MADE;
}

// What move n of the tree brings (t: its node or record) to its move in the
// pool, placed as the two above answered: a move the merge made takes its
// comment, mark and flags; one the library had keeps its own.
void take_brought(std::uint32_t n, const tree_node* t, std::uint32_t placed) {
    if (t->len > 0) tree_comments++;
    if (t->mark) tree_marks++;
    if (placed == 0) return;
    std::uint32_t p = placed & ~MADE;
    if ((placed & MADE) == 0) {
        if (t->len > 0 && made_here(p)) count_taken_comment(n, t);
        // A game that ends on a move an earlier game went through: its
        // result goes there when the move has no comment, as --result
        // promises, so that the game is counted with its result.
        else if (t->result && t->len > 0 && lib_pool[p].info == 0) take_result(n, t, p);
        return;
    }
    lib_pool[p].flags = static_cast<std::uint8_t>(lib_pool[p].flags | (flags_of(n, t) & ~(FLAG_SIBLING | FLAG_LEAF)));
    if (t->mark) marks_added++;
    if (t->len > 0) {
        count_taken_comment(n, t);
        comment_to_buf(t);
        if (merge_store_comment(p)) comments_stored++;
        else comments_skipped++;
    }
}

std::uint32_t merge_node(std::uint32_t n) {
    tree_node* t = node_at(n);
    t->last = 0;
    std::uint32_t placed = n == 1 ? place_root(flags_of(n, t))
                                  : place_reply(in_pool(t->parent), t->pos, &node_at(t->parent)->sibling,
                                                flags_of(n, t), in_pool(1) != 0);
    take_brought(n, t, placed);
    return placed;
}

// The moves below each move of the pool the tree went along grow by the
// moves the merge made below it: summed from the leaves up, each parent
// having a smaller number than its children. The counts go in each tree
// node's `last`, done with once the tree is whole and cleared by merge_node;
// one pass from the last node to the first.
void count_made_below() {
    for (std::uint32_t n = tree_size; n >= 1; n--) {
        tree_node* t = node_at(n);
        std::uint32_t p = t->child & ~MADE;
        if (p != 0 && t->last != 0) lib_pool[p].below += t->last;
        if (n >= 2) node_at(t->parent)->last += t->last + ((t->child & MADE) != 0 ? 1 : 0);
    }
}

// The line and the state after the merge, as after a read of the tree: the
// line at the root, the library changed when the game added moves to it.
void line_after_merge() {
    line_to_root();
    if (made != 0) {
        ++lib_generation;
        if (made != static_cast<long>(tree_size)) modified = 1;
    }
}

void begin_merge() {
    tree_comments = tree_marks = made = comments_stored = comments_skipped = marks_added = 0;
    pool_grown = info_grown = 0;
    begin_made_here();
    check_tables();
}

// After every move is placed and has what it brought.
void end_merge() {
    end_made_here();
    if (pool_grown || info_grown) leave_room_after_growth();
    line_after_merge();
    tables_follow_merge();
    carried.skipped_comments += comments_skipped;
    carried.merge_comments += tree_comments - comments_stored - comments_skipped;
    carried.merge_marks += tree_marks - marks_added;
}

// ---------------------------------------------------------------------------
// Carried straight: the moves of the line from the tree's first move to the
// move read last, each with what its merge keeps until it leaves the line.
// The readers read a tree in pre-order, so each move comes below the move
// read last or one before it on its line; the line is cut back to that one,
// and what leaves it is done with but for its record. Moves below are
// counted on the line and go into the pool's counts as each move leaves it,
// as the gathered tree's are summed from the leaves up.

struct line_step {
    std::uint32_t move;         // its number in the tree
    std::uint32_t placed;       // its move in the pool, with MADE when the merge made it; 0 when skipped
    std::uint32_t tail;         // the reply last in placed's list, once this tree added it there
    std::uint32_t last_reply;   // placed of the move read last below it, 0 none yet
    std::uint32_t made_below;   // moves the merge made below it, not yet in the pool's counts
    std::uint32_t record;       // its record, NO_RECORD when it has none
    std::uint8_t square;
    std::uint8_t has_reply;     // a move was read below it
};

line_step line_steps[MAX_LINE + 1];
int line_length = 0;

void leave_line() {
    const line_step& s = line_steps[--line_length];
    if (s.placed != 0) lib_pool[s.placed & ~MADE].below += s.made_below;
    if (line_length > 0) line_steps[line_length - 1].made_below += s.made_below + ((s.placed & MADE) != 0 ? 1 : 0);
}

// The step of move on the line, -1 when it is not on it.
int step_of(std::uint32_t move) {
    int k = line_length - 1;
    while (k >= 0 && line_steps[k].move != move) --k;
    return k;
}

// A made move starts as a leaf; the first move read below it makes it none,
// and a later one below the same move gives the one before it a sibling, as
// the records of a table of the tree would say.
void note_reply(line_step* parent, std::uint32_t placed) {
    if ((parent->placed & MADE) != 0 && !parent->has_reply) flag_clear(FLAG_LEAF, &lib_pool[parent->placed & ~MADE].flags);
    if ((parent->last_reply & MADE) != 0) flag_set(FLAG_SIBLING, &lib_pool[parent->last_reply & ~MADE].flags);
    parent->last_reply = placed;
    parent->has_reply = 1;
}

}  // namespace

static void begin_straight_merge() {
    line_length = 0;
    begin_merge();
}

static void push_step(std::uint32_t move, std::uint32_t placed, std::uint8_t square) {
    line_steps[line_length++] = line_step{move, placed, 0, 0, 0, NO_RECORD, square, 0};
}

static std::uint32_t straight_move(std::uint32_t parent, std::uint8_t pos) {
    if (parent == 0) {
        if (tree_size > 0) {
            while (line_length > 1) leave_line();
            return 1;
        }
        tree_size = 1;
        push_step(1, place_root(0), CENTRE_POS);
        tree_node* held = nodes.data != nullptr ? node_at(0) : nullptr;
        if (held != nullptr && (held_comments != 0 || held->mark || held->low || held->len > 0)) {
            std::uint32_t r = straight_record(1, 1);
            if (r != NO_RECORD) take_held(node_at(r), node_at(0));
        }
        return 1;
    }
    int k = step_of(parent);
    if (k < 0 || k >= MAX_LINE) {   // not read in pre-order, or deeper than a line goes
        carried.skipped_moves++;
        return 0;
    }
    while (line_length > k + 1) leave_line();
    line_step* p = &line_steps[k];
    std::uint32_t placed =
        place_reply(p->placed & ~MADE, pos, &p->tail, FLAG_LEAF, line_steps[0].placed != 0);
    note_reply(p, placed);
    push_step(++tree_size, placed, pos);
    return tree_size;
}

// The stones of the moves from line->node back up to move `to` come off the
// board, as in the gathered tree's walk up its parents.
static void straight_line_back(carry_line* line, std::uint32_t to) {
    if (line->node == 0) return;
    for (int k = step_of(line->node); k >= 0 && line_steps[k].move != to; --k) {
        int square = line_steps[k].square;
        if (stone_at(line, square)) flip_stone(line, square);
    }
}

// A move on the line has its record on its step; one that left it, only if
// it had one then.
static std::uint32_t straight_record(std::uint32_t move, int make) {
    int k = step_of(move);
    if (k < 0) {
        for (std::uint32_t r = records_used; r >= 1; --r)
            if (node_at(r)->parent == move) return r;
        return NO_RECORD;
    }
    line_step* s = &line_steps[k];
    if (s->record != NO_RECORD || !make) return s->record;
    if (!grow_to(&nodes, std::size_t{records_used} + 2, sizeof(tree_node))) return NO_RECORD;
    std::uint32_t r = ++records_used;
    clear_node(r);
    tree_node* t = node_at(r);
    t->parent = move;
    t->child = s->placed;
    t->pos = s->square;
    s->record = r;
    return r;
}

static bool record_before(const tree_node& a, const tree_node& b) { return a.parent < b.parent; }

// Every move leaves the line; then what the moves were given goes to them
// in the order they were read, as the gathered tree's merge gives it.
static int end_straight_merge() {
    while (line_length > 0) leave_line();
    if (records_used > 0) {
        tree_node* first = node_at(1);
        if (!std::is_sorted(first, first + records_used, record_before)) std::sort(first, first + records_used, record_before);
        for (std::uint32_t r = 1; r <= records_used; r++) take_brought(node_at(r)->parent, node_at(r), node_at(r)->child);
    }
    end_merge();
    return 1;
}

int carry_tree_end() {
    if (tree_size == 0) {
        carried.lost_comments += held_comments;
        if (straight) end_made_here();
        return 0;
    }
    if (straight) return end_straight_merge();
    if (carry_opts.fold) fold_tree();
    begin_merge();
    for (std::uint32_t n = 1; n <= tree_size; n++) {
        node_at(n)->child = merge_node(n);
        node_at(n)->sibling = 0;   // no reply of its own linked yet
    }
    count_made_below();
    end_merge();
    return 1;
}
