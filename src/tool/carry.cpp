// The moves of one game tree gathered before they reach the library. The
// editor's reader does the real work: the tree is written as a table in the
// library file format and merged with tool_merge_bytes, so every move found,
// added or skipped is found, added or skipped exactly as Ctrl-A would.
#include "tool/carry.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "comments/store.h"
#include "files/reader.h"
#include "library/pool.h"
#include "state/state.h"
#include "tool/tool.h"

// Gathers the moves, comments and marks of one game tree in arrays that share a node number,
// flattens them into a byte table and has that merged into the open library. The counts in carried
// run across the trees of an input file: carry_file_start clears them and carry_report prints
// them. For each tree carry_tree_start comes first, then moves are added and comments and marks
// attach to the node numbers handed back, and carry_tree_end builds and merges the table. The
// arrays are shared, so one tree must end before the next starts.
carry_counts carried = {};

// ---------------------------------------------------------------------------
// The library and the input files

// The screen comes up as for any library, then the pool is emptied again.
void carry_into_empty() {
    tool_new_library();
    lib_reset();
}

int carry_finish(const char* path, int force) {
    if (lib_used == 0) tool_new_library();
    if (!tool_write_library(path, force)) return 0;
    std::printf("%s\n  Saved %lu moves\n", path, static_cast<unsigned long>(lib_used));
    return 1;
}

int carry_read_file(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    if (in) all << in.rdbuf();
    // An empty file makes the insertion fail on the string stream and not on the input, so it
    // passes this test and gives an empty text.
    if (!in || in.bad()) {
        tool_fail(path, "cannot be read");
        return 0;
    }
    *text = all.str();
    return 1;
}

// ---------------------------------------------------------------------------
// The tree: nodes 1..tree_size, node 1 the centre; slot 0 holds comment text
// met before the first move.

static std::uint8_t tree_pos[POOL_NODES_DEFAULT + 1];
static std::uint16_t tree_child[POOL_NODES_DEFAULT + 1];
static std::uint16_t tree_sibling[POOL_NODES_DEFAULT + 1];
static std::uint16_t tree_last[POOL_NODES_DEFAULT + 1];   // last child, for appending in order
static std::uint8_t tree_mark[POOL_NODES_DEFAULT + 1];
static std::uint8_t tree_text[POOL_NODES_DEFAULT + 1][COMMENT_MAX];
static std::uint8_t tree_len[POOL_NODES_DEFAULT + 1];
static std::uint8_t tree_cut[POOL_NODES_DEFAULT + 1];
static std::uint16_t tree_size = 0;
static long held_comments = 0;   // comments of nodes without a move before the first move

void carry_file_start() {
    carried = carry_counts{};
}

// Position and text keep their old values: take_node sets the position itself, and tree_len at 0
// hides the text.
static void clear_node(std::uint16_t n) {
    tree_child[n] = tree_sibling[n] = tree_last[n] = 0;
    tree_mark[n] = tree_len[n] = tree_cut[n] = 0;
}

void carry_tree_start() {
    tree_size = 0;
    held_comments = 0;
    clear_node(0);
}

// Text is cut while it is joined, and the joining space uses up one of the 70 places. With 68
// characters held, adding "ab" stores the space and the a, then drops the b and sets tree_cut.
void carry_comment(std::uint16_t node, const std::uint8_t* text, int len) {
    if (len <= 0) return;
    int have = tree_len[node];
    if (have > 0) {
        if (have < COMMENT_MAX) tree_text[node][have++] = ' ';
        else tree_cut[node] = 1;
    }
    for (int i = 0; i < len; i++) {
        if (have == COMMENT_MAX) {
            tree_cut[node] = 1;
            break;
        }
        tree_text[node][have++] = text[i];
    }
    tree_len[node] = static_cast<std::uint8_t>(have);
}

void carry_loose_comment(std::uint16_t node, const std::uint8_t* text, int len) {
    if (len <= 0) return;
    if (node == 0 && tree_size > 0) node = 1;   // a later variation of the tree's start
    // A held comment is not yet counted as moved: carry_move adds it when the first move comes,
    // and carry_tree_end counts it as lost if none does.
    if (node == 0) held_comments++;
    else carried.moved_comments++;
    carry_comment(node, text, len);
}

void carry_mark(std::uint16_t node) {
    if (node == 0 && tree_size > 0) node = 1;
    tree_mark[node] = 1;
}

static std::uint16_t take_node(std::uint8_t pos) {
    std::uint16_t n = ++tree_size;
    clear_node(n);
    tree_pos[n] = pos;
    return n;
}

// Parent 0 yields the root, node 1, whatever pos says, so carry_play tests for the centre
// beforehand. Other calls append a new node without looking for an equal reply, so two replies on
// one square stay two nodes in the tree.
std::uint16_t carry_move(std::uint16_t parent, std::uint8_t pos) {
    if (parent == 0) {
        if (tree_size > 0) return 1;
        take_node(CENTRE_POS);
        // What came before the first move belongs to it, ahead of its own text.
        carried.moved_comments += held_comments;
        carry_comment(1, tree_text[0], tree_len[0]);
        tree_cut[1] = tree_cut[0];
        tree_mark[1] = tree_mark[0];
        tree_len[0] = 0;
        return 1;
    }
    if (tree_size == POOL_NODES_DEFAULT) {
        carried.skipped_moves++;
        return 0;
    }
    std::uint16_t n = take_node(pos);
    if (tree_child[parent] == 0) tree_child[parent] = n;
    else tree_sibling[tree_last[parent]] = n;
    tree_last[parent] = n;
    return n;
}

// ---------------------------------------------------------------------------
// A line of play

void carry_play(carry_line* line, int square, int right_player) {
    if (line->state != CARRY_LIVE) {
        carry_skip(line, 1);
        return;
    }
    // The tests below run in order and only the first that applies is counted: a move 226 that is
    // also a pass counts as too deep, not as a pass.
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
    } else {
        std::uint16_t n = carry_move(line->node, static_cast<std::uint8_t>(square));
        if (n != 0) {
            line->node = n;
            line->depth = depth;
            return;
        }
        why = CARRY_NO_SPACE;   // counted by carry_move
    }
    line->depth = depth;
    line->state = why;
}

// Moves after a pass at move 5 go to below, since the pass left the line CARRY_LOST: with ten more
// moves the counts grow by one pass and ten below.
void carry_skip(const carry_line* line, long moves) {
    if (line->state == CARRY_NO_SPACE) carried.skipped_moves += moves;
    else if (line->state == CARRY_TOO_DEEP) carried.too_deep += moves;
    else carried.below += moves;
}

// ---------------------------------------------------------------------------
// The table: records and comments as the library file writer lays them out

static std::uint8_t table[POOL_NODES_DEFAULT * (2 + COMMENT_MAX)];
static std::size_t table_size = 0;
static long table_comments = 0;
static long table_marks = 0;
static std::uint16_t pending[POOL_NODES_DEFAULT];   // siblings waiting in the pre-order walk

// The root is written with in_walk 0 and so never gets FLAG_LEAF, even when it has no reply.
static void put_record(std::uint16_t n, int in_walk) {
    std::uint8_t flags = 0;
    if (tree_sibling[n] != 0) flags |= FLAG_SIBLING;
    if (in_walk && tree_child[n] == 0) flags |= FLAG_LEAF;
    if (tree_len[n] > 0) flags |= FLAG_COMMENT;
    if (tree_mark[n]) {
        flags |= FLAG_MARK;
        table_marks++;
    }
    table[table_size++] = tree_pos[n];
    table[table_size++] = flags;
    int len = tree_len[n];
    if (len == 0) return;
    if (tree_cut[n]) carried.cut_comments++;
    table_comments++;
    for (int i = 0; i < len; i++) {
        std::uint8_t c = tree_text[n][i];
        to_stored_char(&c);
        // The top bit marks the last byte of the text, as no length is stored. It is set after the
        // conversion so that to_stored_char sees the plain character.
        if (i == len - 1) c |= 0x80;
        table[table_size++] = c;
    }
    // Text is padded to an even length: 5 characters take 6 bytes. As 70 is even, the padding
    // never takes a record past the 2 + 70 bytes the table reserves for each node.
    if (len % 2 == 1) table[table_size++] = 0;
}

// Each node comes before its replies, and a sibling waits until everything below the node is
// written. If the centre has replies A and B and A has reply C, B is pushed at A, C follows, then
// B is popped: centre, A, C, B. A node is pushed at most once, by its elder sibling, so pending
// cannot overflow.
static void build_table() {
    table_size = table_comments = table_marks = 0;
    put_record(1, 0);
    int waiting = 0;
    std::uint16_t cur = tree_child[1];
    while (cur != 0) {
        put_record(cur, 1);
        if (tree_sibling[cur] != 0) pending[waiting++] = tree_sibling[cur];
        cur = tree_child[cur];
        if (cur == 0 && waiting > 0) cur = pending[--waiting];
    }
}

void carry_tree_end() {
    if (tree_size == 0) {
        carried.lost_comments += held_comments;
        return;
    }
    build_table();
    tool_merge_bytes(table, table_size);
    carried.skipped_moves += static_cast<long>(skipped_moves);
    carried.skipped_comments += static_cast<long>(skipped_comments);
    // What was neither stored nor skipped for space was not taken: with 10 comments in the table,
    // 6 stored and 1 skipped, 3 are added here. The skipped one is already in
    // carried.skipped_comments and must not count twice.
    carried.merge_comments += table_comments - static_cast<long>(comments_stored) - static_cast<long>(skipped_comments);
    carried.merge_marks += table_marks - static_cast<long>(marks_added);
}

// ---------------------------------------------------------------------------
// The report

struct count_text {
    long carry_counts::*count;
    const char* text;
};

// Rows print in this order. A count without a row is not printed by the loop, so carry_report
// handles the two skipped counts on its own, and unreadable only makes its result 1.
static const count_text count_texts[] = {
    {&carry_counts::setup_stones, "setup stones (AB, AW, AE) left out"},
    {&carry_counts::passes, "passes left out"},
    {&carry_counts::off_board, "moves off the board left out"},
    {&carry_counts::wrong_player, "moves by the wrong player left out"},
    {&carry_counts::two_moves, "nodes with two moves left out"},
    {&carry_counts::not_centre, "first moves not on the centre left out"},
    {&carry_counts::other_size, "game trees for another board size left out"},
    {&carry_counts::other_game, "game trees of another game (GM) left out"},
    {&carry_counts::below, "moves left out with them"},
    {&carry_counts::too_deep, "moves beyond move 225 left out"},
    {&carry_counts::moved_comments, "comments of nodes without a move given to the move before"},
    {&carry_counts::lost_comments, "comments without a move to go to left out"},
    {&carry_counts::cut_comments, "comments cut to 70 characters"},
    {&carry_counts::foreign_chars, "characters outside ASCII and the six letters turned into ?"},
    {&carry_counts::reserved_chars, "characters [ \\ ] { | } turned into ?"},
    {&carry_counts::line_breaks, "line breaks in comments turned into spaces"},
    {&carry_counts::merge_comments, "comments the merge did not take (the move was in the library, or skipped)"},
    {&carry_counts::merge_marks, "marks the merge did not take (the move was in the library, or skipped)"},
};

int carry_report(const char* file) {
    int changed = carried.unreadable != 0;
    for (const count_text& c : count_texts) {
        long n = carried.*c.count;
        if (n == 0) continue;
        std::fprintf(stderr, "%s: %s: %s: %ld\n", tool_name, file, c.text, n);
        changed = 1;
    }
    // The pool and the comment area report as the editor's reader does.
    if (carried.skipped_moves != 0)
        std::fprintf(stderr, "%s: %s: NO SPACE: Skipped %ld moves\n", tool_name, file, carried.skipped_moves);
    if (carried.skipped_comments != 0)
        std::fprintf(stderr, "%s: %s: NO SPACE: Skipped %ld comments\n", tool_name, file,
                     carried.skipped_comments);
    return changed || carried.skipped_moves != 0 || carried.skipped_comments != 0;
}
