// tovrek-lib vcf: the shortest victory by continuous fours for the side to
// move, for one position given on the command line, or for every position
// of a library (--all), searched on all the machine's cores; the positions
// with one are marked and commented in a copy of the library.
//
// For --all the tree is cut into pieces before the threads start: a node
// whose sub-tree is small enough is one piece, sub-tree and all; a larger
// one is a piece of its own and its replies are cut the same way. Each
// thread takes pieces in turn, sets the line to the piece on a board of its
// own and walks the piece with its own stack; the pool is only read while
// they run. The marks and comments are written afterwards, in one thread,
// through the comment store, and the copy through the editor's writer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "state/state.h"
#include "comments/store.h"
#include "platform/console.h"
#include "rules/vcf.h"
#include "tool/rules_args.h"
#include "tool/tool.h"

const char vcf_about[] =
    "Searches a victory by continuous fours (VCF) for the side to move: every\n"
    "move of the attacker a four or a five, every move of the defender the one\n"
    "point that stops the four; the defender's own fives count, black's fours\n"
    "must be no foul under renju, and under renju white also wins when black's\n"
    "only block is a foul. Prints 'vcf: ' and the shortest line (attacker and\n"
    "defender alternating, ending with the five, or with the four black may not\n"
    "stop), or 'vcf: none'. The position is a line of moves from black (--line)\n"
    "or set up freely (--black, --white, --side).\n"
    "\n"
    "With --all, every position of the library FILE is searched, on all cores;\n"
    "the count of positions with a VCF is printed, and with -o a copy of the\n"
    "library is written in which each of them is marked and its comment says\n"
    "'VCF 7: i9 j10 ...' (after the comment it had, as far as there is room).\n";

static int depth_given = 15;         // --depth
static int nodes_given = 1000000;    // --nodes
static int all_given = 0;            // --all
static int jobs_given = 0;           // --jobs, 0: every core

const tool_option vcf_options[] = {
    rule_option(),
    tool_number("--depth", "N", &depth_given, 15, 1, VCF_DEPTH_MAX, "a whole number",
                "the attacker's moves at most (default 15)"),
    tool_number("--nodes", "N", &nodes_given, 1000000, 1, 1000000000, "a whole number",
                "the positions the search looks at, at most, for each position searched (default 1000000)"),
    line_option("the moves, black first, separated by commas"),
    black_option(),
    white_option(),
    side_option(),
    tool_flag("--all", &all_given, "every position of the library FILE"),
    tool_number("--jobs", "N", &jobs_given, 0, 0, 1024, "a whole number",
                "with --all, the threads that search (default 0: one for each core)"),
    tool_output("OUT.DAT", "with --all, the marked copy of the library (never over an existing file)"),
    tool_force("write over an existing OUT.DAT"),
    {},
};

const char vcf_notes[] =
    "Exit status: 0 searched, 1 the node budget ended a search before its\n"
    "depth (it is then counted as none), or the library was damaged or could\n"
    "not be read or written, 2 usage.\n";

// ---------------------------------------------------------------------------
// One position

static std::string line_words(const vcf_result& r) {
    std::string words;
    for (int k = 0; k < r.length; ++k) {
        char name[4];
        square_name(r.line[k], name);
        if (k > 0) words.push_back(' ');
        words.append(name);
    }
    return words;
}

static int search_one() {
    rules_board board;
    rules_position position;
    if (!position_from_args("vcf", &board, &position)) return EXIT_USAGE;
    vcf_table table;
    if (!vcf_table_make(&table, 20)) return tool_fail("vcf", "not enough memory for the search");
    vcf_limits limits{depth_given, nodes_given, nullptr, nullptr};
    vcf_result result;
    vcf_search(&board, position.to_move, rule_given(), &limits, &table, &result);
    vcf_table_free(&table);
    std::printf("vcf: %s\n", result.found ? line_words(result).c_str() : "none");
    if (std::fflush(stdout) != 0) return EXIT_FAILED;
    if (!result.stopped) return EXIT_DONE;
    std::fprintf(stderr, "%s: vcf: the search stopped at %ld nodes (--nodes), after depth %d\n", tool_name,
                 result.nodes, result.depth_done);
    return EXIT_FAILED;
}

// ---------------------------------------------------------------------------
// Every position of a library

struct piece {
    std::uint32_t node;
    int whole;                        // the sub-tree below too
    std::vector<std::uint8_t> line;   // the squares from the root to node, node's too
};

struct found_vcf {
    std::uint32_t node;
    vcf_result result;
};

// Each thread's own, a cache line apart from the others'.
struct alignas(64) worker {
    std::vector<found_vcf> found;
    long stopped = 0;
    long skipped = 0;   // positions with a square twice on their line
    long unreported = 0;   // positions done and not yet in positions_done
};

// The shared count of positions done (for the progress line) taken in
// batches, so that the threads do not share its cache line at every position.
constexpr long REPORTED_EVERY = 1024;
static void count_done(worker* w, long positions);

static std::vector<piece> pieces;
static std::atomic<std::size_t> next_piece{0};
static std::atomic<long> positions_done{0};
static std::atomic<int> workers_running{0};   // the progress line ends with the last of them
static int search_rule = RULE_NONE;

// The pieces of the sub-tree of node, cut where a sub-tree holds at most
// most_moves moves; the line to node in line.
static void cut_pieces(std::uint32_t node, std::vector<std::uint8_t>& line, std::uint32_t most_moves) {
    // An explicit stack: a library line may be 225 moves deep.
    struct frame {
        std::uint32_t node;
        std::size_t depth;
    };
    std::vector<frame> stack{{node, line.size()}};
    while (!stack.empty()) {
        frame f = stack.back();
        stack.pop_back();
        line.resize(f.depth);
        line.push_back(lib_pool[f.node].pos);
        int whole = lib_pool[f.node].below + 1 <= most_moves;
        pieces.push_back({f.node, whole, line});
        if (whole) continue;
        std::vector<frame> replies;
        for (std::uint32_t c = lib_pool[f.node].child; c != 0; c = lib_pool[c].sibling) replies.push_back({c, line.size()});
        stack.insert(stack.end(), replies.rbegin(), replies.rend());
    }
}

// The position after the node's move searched, unless the move ended the game.
static void count_done(worker* w, long positions) {
    w->unreported += positions;
    if (w->unreported < REPORTED_EVERY) return;
    positions_done.fetch_add(w->unreported, std::memory_order_relaxed);
    w->unreported = 0;
}

static void search_position(rules_board* board, std::uint32_t node, std::uint8_t last, vcf_table* table, worker* w) {
    count_done(w, 1);
    if (winner_after(board, last, search_rule) != STONE_NONE) return;
    int to_move = board->stones % 2 == 0 ? STONE_BLACK : STONE_WHITE;
    vcf_limits limits{depth_given, nodes_given, nullptr, nullptr};
    found_vcf f;
    f.node = node;
    vcf_search(board, to_move, search_rule, &limits, table, &f.result);
    w->stopped += f.result.stopped;
    if (f.result.found) w->found.push_back(f);
}

// The moves of the sub-tree below node; the board holds the line to node.
static void search_below(rules_board* board, std::uint32_t node, vcf_table* table, worker* w) {
    struct frame {
        std::uint32_t node;
        std::uint32_t next_reply;
    };
    std::vector<frame> stack{{node, lib_pool[node].child}};
    while (!stack.empty()) {
        frame& f = stack.back();
        std::uint32_t reply = f.next_reply;
        if (reply == 0) {
            if (stack.size() > 1) board_take_back(board, lib_pool[f.node].pos);
            stack.pop_back();
            continue;
        }
        f.next_reply = lib_pool[reply].sibling;
        std::uint8_t square = lib_pool[reply].pos;
        if (board->stone[square] != STONE_NONE) {
            // A square twice on the line: no position of the game, nor anything below it.
            w->skipped += lib_pool[reply].below + 1;
            count_done(w, lib_pool[reply].below + 1);
            continue;
        }
        board_place(board, square, board->stones % 2 == 0 ? STONE_BLACK : STONE_WHITE);
        search_position(board, reply, square, table, w);
        stack.push_back({reply, lib_pool[reply].child});
    }
}

static void search_pieces(worker* w) {
    vcf_table table;
    if (!vcf_table_make(&table, 18)) {
        workers_running.fetch_sub(1);
        return;
    }
    rules_board board;
    for (;;) {
        std::size_t k = next_piece.fetch_add(1);
        if (k >= pieces.size()) break;
        const piece& p = pieces[k];
        board_clear(&board);
        int twice = 0;
        for (std::size_t m = 0; m < p.line.size() && !twice; ++m) {
            twice = board.stone[p.line[m]] != STONE_NONE;
            if (!twice) board_place(&board, p.line[m], m % 2 == 0 ? STONE_BLACK : STONE_WHITE);
        }
        long here = p.whole ? lib_pool[p.node].below + 1 : 1;
        if (twice) {
            w->skipped += here;
            count_done(w, here);
            continue;
        }
        search_position(&board, p.node, p.line.back(), &table, w);
        if (p.whole) search_below(&board, p.node, &table, w);
    }
    positions_done.fetch_add(w->unreported, std::memory_order_relaxed);
    w->unreported = 0;
    vcf_table_free(&table);
    workers_running.fetch_sub(1);
}

// "VCF 7: i9 j10 ..." after the comment the node has, as many whole moves as
// fit and "..." where the line goes on; only the mark when even "VCF 7:"
// has no room.
static void comment_found(const found_vcf& f, long* shortened) {
    load_comment(f.node, 1);
    std::string text(reinterpret_cast<const char*>(&comment_buf[1]), comment_len);
    if (!text.empty()) text.push_back(' ');
    text += "VCF " + std::to_string(f.result.moves) + ":";
    if (text.size() > COMMENT_MAX) {
        ++*shortened;
        return;
    }
    for (int k = 0; k < f.result.length; ++k) {
        char name[4];
        square_name(f.result.line[k], name);
        std::size_t need = 1 + std::string(name).size() + (k + 1 < f.result.length ? 4 : 0);
        if (text.size() + need > COMMENT_MAX) {
            if (text.size() + 4 <= COMMENT_MAX) text += " ...";
            ++*shortened;
            break;
        }
        text.push_back(' ');
        text.append(name);
    }
    release_comment(f.node, 1);
    comment_len = static_cast<std::uint16_t>(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) comment_buf[k + 1] = static_cast<std::uint8_t>(text[k]);
    if (!store_comment(f.node, 1)) {
        arena_grow(lib_size, arena_doubled(info_size, info_next + comment_len, info_bytes_wanted));
        store_comment(f.node, 1);
    }
}

static void show_progress(long total) {
    std::fprintf(stderr, "\rvcf: %ld of %ld positions searched", positions_done.load(), total);
    std::fflush(stderr);
}

static int search_all(const tool_args* args) {
    if (args->inputs.size() != 1) return tool_usage("vcf", args->inputs.empty() ? "--all needs a library FILE" : "one file at a time");
    if (position_given()) return tool_usage("vcf", "--all searches the library's own positions: no --line, --black or --white");
    const char* in = args->inputs[0];
    if (!tool_load(in)) return tool_fail(in, tool_open_error());
    const char* problem = tool_read_problem();
    if (problem != nullptr) tool_fail(in, problem);
    search_rule = rule_given();
    unsigned threads = jobs_given > 0 ? static_cast<unsigned>(jobs_given) : std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    long total = lib_used == 0 ? 0 : static_cast<long>(lib_pool[1].below) + 1;
    pieces.clear();
    next_piece = 0;
    positions_done = 0;
    if (lib_used != 0) {
        std::vector<std::uint8_t> line;
        std::uint32_t most = std::max<std::uint32_t>(64, static_cast<std::uint32_t>(total / (threads * 64)));
        cut_pieces(1, line, most);
    }
    std::vector<worker> workers(threads);
    std::vector<std::thread> running;
    workers_running = static_cast<int>(threads);
    for (unsigned t = 0; t < threads; ++t) running.emplace_back(search_pieces, &workers[t]);
    int progress = con_is_terminal(stderr);
    while (progress && workers_running.load() > 0) {
        show_progress(total);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::thread& t : running) t.join();
    if (progress) {
        show_progress(total);
        std::fprintf(stderr, "\n");
    }
    long found = 0, stopped = 0, skipped = 0, shortened = 0;
    for (const worker& w : workers) {
        found += static_cast<long>(w.found.size());
        stopped += w.stopped;
        skipped += w.skipped;
    }
    if (args->output != nullptr) {
        for (const worker& w : workers) {
            for (const found_vcf& f : w.found) {
                lib_pool[f.node].flags |= FLAG_MARK;
                comment_found(f, &shortened);
            }
        }
        recount_info_free();
    }
    std::printf("vcf: %ld of %ld positions have a VCF for the side to move (%s, depth %d)\n", found, total,
                rule_name(search_rule), depth_given);
    if (shortened) std::printf("  %ld comments cut short to fit\n", shortened);
    if (skipped) std::printf("  %ld positions not searched: a square twice on their line\n", skipped);
    if (stopped) std::printf("  %ld searches stopped at the node budget (--nodes)\n", stopped);
    std::fflush(stdout);
    if (args->output != nullptr && !tool_write_library(args->output, args->force)) return EXIT_FAILED;
    return problem == nullptr && stopped == 0 ? EXIT_DONE : EXIT_FAILED;
}

int run_vcf(const tool_args* args) {
    if (all_given) return search_all(args);
    if (!args->inputs.empty()) return tool_usage("vcf", "a library FILE is searched with --all");
    if (args->output != nullptr) return tool_usage("vcf", "-o writes the marked library of --all");
    return search_one();
}
