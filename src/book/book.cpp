// The opening book (book.h): a position of the game is looked up in the
// library's position index as a line of its stones, every rank on it is
// taken in the library's pre-order, and each one's replies are turned back
// from the library's orientation to the game's.
#include "book/book.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "state/state.h"
#include "library/pool.h"
#include "library/positions.h"
#include "files/reader.h"
#include "screen/file_reports.h"

static void load_problem(const read_report* r, book_load_report* report) {
    if (r->read_damage != 0)
        std::snprintf(report->problem, sizeof report->problem, "damaged: %s%s%s", damage_text(r->read_damage),
                      r->error[0] ? ": " : "", r->error);
    else if (r->skipped_moves != 0)
        std::snprintf(report->problem, sizeof report->problem, "did not fit: %lu moves skipped",
                      static_cast<unsigned long>(r->skipped_moves));
    report->damaged = report->problem[0] != '\0';
}

// ---------------------------------------------------------------------------
// Ranks to nodes: a library read into an empty pool holds its nodes in its
// pre-order, node = rank + 1, unless the file merged two replies on one
// square or was damaged; then a map made once tells them.

static int ranks_are_nodes = 0;                 // 1 when node = rank + 1 throughout
static std::uint32_t* node_by_rank = nullptr;   // else the map, when its memory was there

// The pre-order walk of the tree; with map, each rank's node into it, else
// 1 when every node is its rank + 1 and 0 at the first that is not.
static int walk_ranks(std::uint32_t* map) {
    std::uint32_t path[MAX_LINE + 1];
    int d = 1;
    std::uint32_t n = 1, rank = 0;
    path[1] = 1;
    for (;;) {
        if (map != nullptr) map[rank] = n;
        else if (n != rank + 1) return 0;
        ++rank;
        if (lib_pool[n].child != 0 && d < MAX_LINE) {
            path[++d] = n = lib_pool[n].child;
            continue;
        }
        while (d > 1 && lib_pool[path[d]].sibling == 0) --d;
        if (d <= 1) return 1;
        path[d] = n = lib_pool[path[d]].sibling;
    }
}

static void map_ranks() {
    std::free(node_by_rank);
    node_by_rank = nullptr;
    ranks_are_nodes = walk_ranks(nullptr);
    if (ranks_are_nodes) return;
    node_by_rank = static_cast<std::uint32_t*>(std::malloc(std::size_t{lib_used} * sizeof *node_by_rank));
    if (node_by_rank != nullptr) walk_ranks(node_by_rank);
}

int book_load(const char* path, book_load_report* report) {
    *report = book_load_report{0, 0, ""};
    lib_reset();
    if (!read_library_file(path)) {
        std::snprintf(report->problem, sizeof report->problem, "cannot be read: %s",
                      last_read.error[0] ? last_read.error : "no such file");
        return 0;
    }
    if (lib_used == 0) {
        std::snprintf(report->problem, sizeof report->problem, "holds no moves");
        return 0;
    }
    load_problem(&last_read, report);
    report->moves = lib_used;
    if (!positions_ready()) {
        std::snprintf(report->problem, sizeof report->problem, "no memory for the index of its %lu moves",
                      static_cast<unsigned long>(lib_used));
        return 0;
    }
    map_ranks();
    return 1;
}

// ---------------------------------------------------------------------------
// The look-up

struct rank_on_position {
    std::uint32_t rank;
    int symmetry;   // turns the game's stones into the rank's
};

// The ranks come highest first: the last ones kept are the lowest, the
// lines a book plays first, however many lines share the position.
constexpr int MEMBERS_KEPT = 256;

struct position_members_found {
    rank_on_position found[MEMBERS_KEPT];
    std::uint32_t seen;
};

static int keep_member(void* context, std::uint32_t rank, int symmetry) {
    position_members_found* m = static_cast<position_members_found*>(context);
    m->found[m->seen++ % MEMBERS_KEPT] = rank_on_position{rank, symmetry};
    return 1;
}

// The node of a rank: itself plus one, or the map's; without the map's
// memory, from the counts of the moves below each node.
static std::uint32_t node_of_rank(std::uint32_t rank) {
    if (rank >= lib_used) return 0;
    if (node_by_rank != nullptr) return node_by_rank[rank];
    if (ranks_are_nodes) return rank + 1;
    std::uint32_t path[MAX_LINE + 1];
    int length = line_of_rank(rank, path);
    return length != 0 ? path[length] : 0;
}

static int add_reply(std::uint8_t* replies, int count, int max, std::uint8_t square) {
    for (int k = 0; k < count; ++k)
        if (replies[k] == square) return count;
    if (count < max) replies[count++] = square;
    return count;
}

// The replies of one node, turned by back, that the game allows.
static int node_replies(const book_game* game, rules_board* board, std::uint32_t node, int back, std::uint8_t* replies,
                        int count, int max) {
    for (std::uint32_t c = lib_pool[node].child; c != 0; c = lib_pool[c].sibling) {
        std::uint8_t square = symmetric_square(back, lib_pool[c].pos);
        if (game_move_legal(game, board, square)) count = add_reply(replies, count, max, square);
    }
    return count;
}

int book_replies(const book_game* game, std::uint8_t* replies, int max) {
    if (lib_used == 0) return 0;
    // The board of the rules is wanted only for black's fouls.
    static rules_board board;
    if (game_needs_board(game)) game_board(game, &board);
    // The empty board: the library's first move, the root.
    if (game->count == 0)
        return game_move_legal(game, &board, lib_pool[1].pos) && max > 0 ? (replies[0] = lib_pool[1].pos, 1) : 0;
    std::uint8_t line[MAX_LINE + 1];
    int length = game_line(game, line);
    if (length < 1 || length > MAX_LINE) return 0;
    static position_members_found members;
    members.seen = 0;
    if (!positions_of_stones(line, length, keep_member, &members)) return 0;
    int kept = members.seen < MEMBERS_KEPT ? static_cast<int>(members.seen) : MEMBERS_KEPT;
    std::sort(members.found, members.found + kept,
              [](const rank_on_position& a, const rank_on_position& b) { return a.rank < b.rank; });
    int count = 0;
    for (int k = 0; k < kept && count < max; ++k) {
        std::uint32_t node = node_of_rank(members.found[k].rank);
        if (node != 0) count = node_replies(game, &board, node, symmetry_inverse(members.found[k].symmetry), replies, count, max);
    }
    return count;
}
