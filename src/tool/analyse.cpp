// tovrek-lib analyse: an engine asked for its move in positions of a
// library (every leaf, or every position up to a depth), and each answer
// added below its position with the comment "engine NAME".
//
// The positions are chosen first, in the order the editor writes the tree,
// each with its line. Then N engines (separate programs) are kept busy from
// one thread: each is given the next position as soon as it has answered,
// and the answers are polled in turn. One thread, not one per engine,
// because the client keeps its engines in one table of its own and nothing
// in it is shared safely between threads; an engine thinks in its own
// process anyway, so the one thread only waits. The answers are kept by
// position and added to the tree only when the asking is over, in the order
// of the positions, so the library written is the same bytes whatever the
// number of engines and whichever answered first.
//
// A Ctrl-C (or SIGTERM, or a hang-up) stops the asking: the questions
// running are dropped, the engines closed, and the library is written with
// the answers that came, through the save's atomic replace (the file is the
// old one or the whole new one, never a part), so the hours an engine spent
// are not lost; a second run asks only what is left, since an answer of the
// engine is never asked again.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state/state.h"
#include "comments/store.h"
#include "engine/engine.h"
#include "library/pool.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "rules/rules.h"
#include "tool/rules_args.h"
#include "tool/tool.h"

const char analyse_about[] =
    "Asks a five-in-a-row engine (a program speaking the Gomocup protocol) for\n"
    "its move in positions of the library FILE and adds each move it gives\n"
    "below its position with the comment 'engine NAME' (NAME as the engine\n"
    "calls itself). By default (--leaves) every leaf is asked; with --depth N,\n"
    "every position of at most N moves, the centre move the first, that has\n"
    "no reply of the engine yet (a reply whose comment is 'engine NAME'). The\n"
    "engine's own answers are never asked in turn, so a second run asks only\n"
    "what the first left. A position where the game is over (a five, or\n"
    "under renju black's foul) or the board is full is not asked. A move the\n"
    "library holds already is not added again and is counted apart; it takes\n"
    "the comment only when it has none. The library files hold no rule:\n"
    "--rule gives it (freestyle by default; 'none' asks as freestyle).\n"
    "\n"
    "With -j N, N engines are asked at once. The answers are added in the\n"
    "order of the positions, so the library is the same for every N. An\n"
    "engine that fails (no answer in time, a crash, a move that is no move)\n"
    "is started again for the next position; each failure is named with its\n"
    "line. Without -o, FILE is saved with the answers (not when nothing was\n"
    "added); with -o the library goes to OUT.DAT and FILE stays as it is.\n"
    "Ctrl-C stops the asking: the library is written whole with the answers\n"
    "so far, never a part of it.\n";

static const char* engine_command = nullptr;   // --engine
static int leaves_given = 0;                   // --leaves
static int depth_given = 0;                    // --depth, 0: not given
static int time_given = 5000;                  // --time
static int jobs_given = 1;                     // -j

static const char* command_problem(const char* value) {
    for (const char* c = value; *c != '\0'; ++c)
        if (*c != ' ' && *c != '\t') return nullptr;
    return "--engine names the engine's program";
}

const tool_option analyse_options[] = {
    tool_text("--engine", "CMD", &engine_command, nullptr, command_problem,
              "the engine's program and its arguments (required), split into words as a shell splits plain "
              "words and quotes, and run directly, never through a shell"),
    tool_flag("--leaves", &leaves_given, "ask at every leaf of the library (the default)"),
    tool_number("--depth", "N", &depth_given, 0, 1, MAX_LINE, "a whole number",
                "ask at every position of at most N moves that has no reply of the engine yet"),
    tool_number("--time", "MS", &time_given, 5000, 1, 3600000, "a whole number",
                "the engine's time for each move in milliseconds (default 5000)"),
    tool_number("-j", "N", &jobs_given, 1, 1, PROC_MAX, "a whole number", "run N engines at once (default 1)"),
    rule_option(),
    tool_output("OUT.DAT", "write the library with the answers here instead of over FILE"),
    tool_force("replace OUT.DAT when it exists"),
    {},
};

const char analyse_notes[] =
    "Exit status: 0 when every position asked was answered and the library\n"
    "written (or nothing was to be added); 1 when a position failed or could\n"
    "not be asked (the answers that came are written all the same), or the\n"
    "engine did not start, or FILE could not be read or written (nothing is\n"
    "written); 2 for a usage error; 128 and the signal's number (130 for\n"
    "Ctrl-C) when interrupted, after the answers so far are written.\n";

// ---------------------------------------------------------------------------
// The positions asked

struct asked_position {
    std::uint32_t node;      // the position after its move; the answer goes below it
    std::uint32_t line_at;   // its line, root first, in position_lines
    int length;
    int status;              // ENGINE_OK, ENGINE_FAILED, or -1 while not asked
    std::uint8_t square;     // the answer
};
constexpr int NOT_ASKED = -1;

static std::vector<asked_position> positions;
static std::vector<std::uint8_t> position_lines;
static std::vector<std::string> position_errors;   // by position, "" but for a failure

// Positions that the choice passed over, by why.
struct passed_over {
    long game_over = 0;
    long board_full = 0;
    long square_twice = 0;   // a line no game can have: a square played twice
    long answered = 0;       // the engine's answer is there, or the position is one
};

// The engine's comment, "engine NAME", as the comment store keeps display text.
static std::string reply_comment;

static void make_engine_comment(const char* name) {
    char text[COMMENT_MAX + 1];
    reply_comment.assign(text, static_cast<std::size_t>(engine_comment(name, text, COMMENT_MAX)));
}

static int is_name_character(std::uint8_t c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// A comment "engine NAME", alone or followed by more after a space or
// punctuation (the user may have added to it).
static int is_engine_reply(std::uint32_t node) {
    if (lib_pool[node].info == 0) return 0;
    load_comment(node, 1);
    std::size_t length = reply_comment.size();
    if (comment_len < length || std::memcmp(&comment_buf[1], reply_comment.data(), length) != 0) return 0;
    return comment_len == length || !is_name_character(comment_buf[length + 1]);
}

static int has_engine_reply(std::uint32_t node) {
    for (std::uint32_t c = lib_pool[node].child; c != 0; c = lib_pool[c].sibling)
        if (is_engine_reply(c)) return 1;
    return 0;
}

// The walk's state: the board of the line, and from which depth the line is
// no longer a game to ask about (0: it is one).
struct choice_walk {
    rules_board board;
    std::vector<std::uint8_t> line;
    int judge_rule;
    int ended_at = 0;
    int ended_by_twice = 0;
    passed_over* passed;
};

static void consider(choice_walk* w, std::uint32_t node, int depth) {
    if (depth_given == 0 && lib_pool[node].child != 0) return;
    if (depth_given != 0 && depth > depth_given) return;
    if (is_engine_reply(node) || (depth_given != 0 && has_engine_reply(node))) {
        ++w->passed->answered;
        return;
    }
    if (w->ended_at != 0) {
        ++(w->ended_by_twice ? w->passed->square_twice : w->passed->game_over);
        return;
    }
    if (w->board.stones >= BOARD_LINES * BOARD_LINES) {
        ++w->passed->board_full;
        return;
    }
    positions.push_back({node, static_cast<std::uint32_t>(position_lines.size()), depth, NOT_ASKED, 0});
    position_lines.insert(position_lines.end(), w->line.begin(), w->line.end());
}

// The node's move on the walk's board; 1 when a stone was placed.
static int enter(choice_walk* w, std::uint32_t node, int depth) {
    std::uint8_t square = lib_pool[node].pos;
    w->line.push_back(square);
    int placed = 0;
    if (w->ended_at == 0) {
        if (w->board.stone[square] != STONE_NONE) {
            w->ended_at = depth;
            w->ended_by_twice = 1;
        } else {
            board_place(&w->board, square, depth % 2 == 1 ? STONE_BLACK : STONE_WHITE);
            placed = 1;
            if (winner_after(&w->board, square, w->judge_rule) != STONE_NONE) w->ended_at = depth;
        }
    }
    consider(w, node, depth);
    return placed;
}

static void leave(choice_walk* w, std::uint32_t node, int depth, int placed) {
    if (placed) board_take_back(&w->board, lib_pool[node].pos);
    w->line.pop_back();
    if (w->ended_at == depth) {
        w->ended_at = 0;
        w->ended_by_twice = 0;
    }
}

// Every position to ask, in the order the tree is written (pre-order in
// reply order); an explicit stack, since a line may be 225 moves deep.
static void choose_positions(int rule, passed_over* passed) {
    positions.clear();
    position_lines.clear();
    if (lib_used == 0) return;
    choice_walk w;
    board_clear(&w.board);
    // "none" judges nothing, but the engine plays freestyle then.
    w.judge_rule = rule == RULE_NONE ? RULE_FREESTYLE : rule;
    w.passed = passed;
    struct frame {
        std::uint32_t node;
        std::uint32_t next;
        int placed;
    };
    std::vector<frame> stack;
    stack.push_back({1, lib_pool[1].child, enter(&w, 1, 1)});
    while (!stack.empty()) {
        frame& f = stack.back();
        int depth = static_cast<int>(stack.size());
        if (f.next == 0 || (depth_given != 0 && depth >= depth_given)) {
            leave(&w, f.node, depth, f.placed);
            stack.pop_back();
            continue;
        }
        std::uint32_t reply = f.next;
        f.next = lib_pool[reply].sibling;
        int placed = enter(&w, reply, depth + 1);
        stack.push_back({reply, lib_pool[reply].child, placed});
    }
}

// "h8 i9 j10": the position's line as the user reads one.
static std::string line_text(const asked_position& p) {
    std::string text;
    for (int k = 0; k < p.length; ++k) {
        char name[4];
        square_name(position_lines[p.line_at + k], name);
        if (k > 0) text.push_back(' ');
        text += name;
    }
    return text;
}

// ---------------------------------------------------------------------------
// Asking the engines

struct engine_slot {
    int handle;   // -1 once it could not be started again
    int asked;    // the position it thinks about, or -1
};

// The busy engine asked longest ago: with engines that take about the same
// time, the next to answer.
static engine_slot* oldest_busy(std::vector<engine_slot>& slots) {
    engine_slot* oldest = nullptr;
    for (engine_slot& s : slots)
        if (s.asked >= 0 && (oldest == nullptr || s.asked < oldest->asked)) oldest = &s;
    return oldest;
}

struct asking {
    std::vector<engine_slot> slots;
    engine_settings settings;
    std::size_t next = 0;        // the next position to give out
    long done = 0;               // answered or failed
    std::vector<std::string> restart_errors;
    std::string more_error;      // why fewer engines than -j asks for started
    int progress = 0;            // a progress line on standard error
    std::chrono::steady_clock::time_point shown;
};

static void show_progress(asking* a, int now) {
    if (!a->progress) return;
    auto at = std::chrono::steady_clock::now();
    if (!now && at - a->shown < std::chrono::milliseconds(100)) return;
    a->shown = at;
    std::fprintf(stderr, "\rAnalysed %ld of %zu positions", a->done, positions.size());
    std::fflush(stderr);
}

static void clear_progress(const asking* a) {
    if (a->progress) std::fputs("\r\033[K", stderr);
}

// A failed engine is ended and a fresh one started for the next position.
static void restart(asking* a, engine_slot* s) {
    engine_close(s->handle);
    char error[ENGINE_ERROR_MAX + 1] = "";
    s->handle = engine_open(engine_command, &a->settings, error);
    if (s->handle < 0) a->restart_errors.push_back(error);
}

static void take_answer(asking* a, engine_slot* s, int status, const engine_answer* answer) {
    asked_position& p = positions[static_cast<std::size_t>(s->asked)];
    s->asked = -1;
    // The engines share our terminal, so a Ctrl-C ends them too: what they
    // did then is no failure of theirs, and the position stays unasked.
    if (interrupt_signal() != 0) return;
    ++a->done;
    p.status = status;
    if (status == ENGINE_OK) {
        p.square = answer->square;
        return;
    }
    position_errors[static_cast<std::size_t>(&p - positions.data())] = answer->error;
    restart(a, s);
}

static void give_out(asking* a, engine_slot* s) {
    if (s->handle < 0 || s->asked >= 0 || a->next >= positions.size()) return;
    const asked_position& p = positions[a->next];
    s->asked = static_cast<int>(a->next++);
    if (engine_ask(s->handle, &position_lines[p.line_at], p.length)) return;
    engine_answer answer;
    take_answer(a, s, engine_poll(s->handle, 0, &answer), &answer);
}

static int busy_count(const asking* a) {
    int busy = 0;
    for (const engine_slot& s : a->slots) busy += s.asked >= 0;
    return busy;
}

// One round: every idle engine given a position, every busy one looked at;
// when none had answered, a short wait on the one asked first (positions
// are given out in order, so its question is the oldest). 0 when nothing is
// left to ask or wait for.
static int ask_round(asking* a) {
    for (engine_slot& s : a->slots) give_out(a, &s);
    if (busy_count(a) == 0) return 0;
    int answered = 0;
    for (engine_slot& s : a->slots) {
        if (s.asked < 0) continue;
        engine_answer answer;
        int status = engine_poll(s.handle, 0, &answer);
        if (status == ENGINE_WAITING) continue;
        take_answer(a, &s, status, &answer);
        answered = 1;
    }
    if (answered) return 1;
    engine_slot* s = oldest_busy(a->slots);
    engine_answer answer;
    int status = engine_poll(s->handle, 1, &answer);
    if (status != ENGINE_WAITING) take_answer(a, s, status, &answer);
    return 1;
}

static void close_engines(asking* a) {
    for (engine_slot& s : a->slots) {
        if (s.handle < 0) continue;
        if (s.asked >= 0) engine_cancel(s.handle);
        s.asked = -1;
        engine_close(s.handle);
        s.handle = -1;
    }
}

// The rest of the engines, the first being open already: no more than
// there are positions. One that does not start is said and done without.
static void open_more(asking* a, int first) {
    a->slots.push_back({first, -1});
    std::size_t wanted = std::min(static_cast<std::size_t>(jobs_given), positions.size());
    while (a->slots.size() < wanted && interrupt_signal() == 0) {
        char error[ENGINE_ERROR_MAX + 1] = "";
        int handle = engine_open(engine_command, &a->settings, error);
        if (handle < 0) {
            a->more_error = error;
            break;
        }
        a->slots.push_back({handle, -1});
    }
}

static void ask_all(asking* a) {
    position_errors.assign(positions.size(), std::string());
    a->progress = con_is_terminal(stderr);
    show_progress(a, 1);
    while (interrupt_signal() == 0 && ask_round(a)) show_progress(a, 0);
    if (interrupt_signal() == 0) show_progress(a, 1);
    close_engines(a);
    clear_progress(a);
}

// ---------------------------------------------------------------------------
// The answers in the tree

struct added_counts {
    long added = 0;
    long already = 0;
    long commented = 0;   // of those already there, given the engine's comment
    long no_room = 0;
};

static void give_comment(std::uint32_t node) {
    comment_len = static_cast<std::uint16_t>(reply_comment.size());
    std::memcpy(&comment_buf[1], reply_comment.data(), reply_comment.size());
    if (store_comment(node, 1)) return;
    arena_grow(lib_size, arena_doubled(info_size, info_next + comment_len, info_bytes_wanted));
    store_comment(node, 1);
}

static std::uint32_t new_node() {
    std::uint32_t n = node_alloc();
    if (n != 0) return n;
    arena_grow(arena_doubled(lib_size, lib_size + 1, pool_nodes_wanted), info_size);
    return node_alloc();
}

static void add_answer(const asked_position& p, added_counts* counts) {
    std::uint32_t there = find_child(p.node, p.square);
    if (there != 0) {
        ++counts->already;
        if (lib_pool[there].info != 0) return;
        give_comment(there);
        ++counts->commented;
        return;
    }
    std::uint32_t n = new_node();
    if (n == 0) {
        ++counts->no_room;
        return;
    }
    node_init(n, p.square, 0);
    insert_child(p.node, n);
    give_comment(n);
    ++counts->added;
}

static void add_answers(added_counts* counts) {
    for (const asked_position& p : positions)
        if (p.status == ENGINE_OK) add_answer(p, counts);
    recount_below();
    recount_info_free();
    if (counts->added != 0 || counts->commented != 0) ++lib_generation;
}

// ---------------------------------------------------------------------------
// The report

static long count_status(int status) {
    long n = 0;
    for (const asked_position& p : positions) n += p.status == status;
    return n;
}

static void print_count(const char* what, long n) {
    if (n != 0) std::printf("  %s: %ld\n", what, n);
}

static void print_report(const char* file, const asking* a, const passed_over& passed, const added_counts& counts) {
    std::printf("%s: %s, %s, %d ms a move, %zu at once\n", tool_shown(file).c_str(), tool_shown(reply_comment.c_str()).c_str(),
                rule_name(a->settings.rule), time_given, a->slots.size());
    std::printf("  Positions asked: %ld of %zu\n", a->done, positions.size());
    std::printf("  Moves added: %ld\n", counts.added);
    std::printf("  Moves already there: %ld", counts.already);
    if (counts.commented != 0) std::printf(" (%ld given the comment)", counts.commented);
    std::printf("\n");
    print_count("Failed", count_status(ENGINE_FAILED));
    print_count("Not asked: interrupted or no engine left", count_status(NOT_ASKED));
    print_count("Not added: the library is full", counts.no_room);
    print_count("Passed over: answered by the engine before", passed.answered);
    print_count("Passed over: the game is over", passed.game_over);
    print_count("Passed over: the board is full", passed.board_full);
    print_count("Passed over: a square twice on the line", passed.square_twice);
    std::fflush(stdout);
}

// Each failure with its line, in the order of the positions, on standard error.
static void print_failures(const char* file, const asking* a) {
    for (std::size_t k = 0; k < positions.size(); ++k) {
        if (positions[k].status != ENGINE_FAILED) continue;
        std::string why = line_text(positions[k]) + ": " + position_errors[k];
        tool_fail(file, why.c_str());
    }
    // Fewer engines only take longer: a warning, not a failure.
    if (!a->more_error.empty())
        std::fprintf(stderr, "%s: warning: %s: only %zu of %d engines started: %s\n", tool_name, tool_shown(file).c_str(),
                     a->slots.size(), jobs_given, tool_shown(a->more_error.c_str()).c_str());
    for (const std::string& e : a->restart_errors) {
        std::string why = "an engine did not start again: " + e;
        tool_fail(file, why.c_str());
    }
}

// ---------------------------------------------------------------------------
// The command

// The library to analyse; one that did not read whole is not written over.
static int load_library(const char* file, const tool_args* args, int* whole) {
    if (!tool_load(file)) {
        tool_fail(file, tool_open_error());
        return 0;
    }
    const char* problem = tool_read_problem();
    *whole = problem == nullptr;
    if (problem == nullptr) return 1;
    if (args->output == nullptr) {
        std::string reason = std::string(problem) + "; left as it is";
        tool_fail(file, reason.c_str());
        return 0;
    }
    tool_fail(file, problem);
    return 1;
}

static int write_result(const char* file, const tool_args* args, const added_counts& counts) {
    const char* output = args->output ? args->output : file;
    if (args->output == nullptr && counts.added == 0 && counts.commented == 0) {
        std::printf("%s\n  Nothing added; left as it is\n", tool_shown(file).c_str());
        return 1;
    }
    if (!tool_write_library(output, args->output ? args->force : 1)) return 0;
    std::printf("%s\n  Saved %lu moves\n", tool_shown(output).c_str(), static_cast<unsigned long>(lib_used));
    return std::fflush(stdout) == 0;
}

static int run_asked(const char* file, const tool_args* args, asking* a, int whole) {
    passed_over passed;
    char error[ENGINE_ERROR_MAX + 1] = "";
    int first = engine_open(engine_command, &a->settings, error);
    if (first < 0) return tool_fail(file, error);
    make_engine_comment(engine_name(first));
    choose_positions(a->settings.rule, &passed);
    open_more(a, first);
    ask_all(a);
    added_counts counts;
    add_answers(&counts);
    print_report(file, a, passed, counts);
    print_failures(file, a);
    if (!write_result(file, args, counts)) return EXIT_FAILED;
    int signal_number = interrupt_signal();
    if (signal_number != 0) {
        std::fprintf(stderr, "%s: %s: interrupted; the answers that came are in the library\n", tool_name,
                     tool_shown(file).c_str());
        return 128 + signal_number;
    }
    int all_answered = count_status(ENGINE_FAILED) == 0 && count_status(NOT_ASKED) == 0 && counts.no_room == 0;
    return whole && all_answered ? EXIT_DONE : EXIT_FAILED;
}

int run_analyse(const tool_args* args) {
    if (engine_command == nullptr) return tool_usage("analyse", "no engine given (--engine CMD)");
    if (leaves_given && depth_given != 0) return tool_usage("analyse", "either --leaves or --depth N");
    const char* file = args->inputs[0];
    int whole = 1;
    if (!load_library(file, args, &whole)) return EXIT_FAILED;
    asking a;
    a.settings = {rule_given(), time_given, 0, 0};
    interrupt_watch();
    int status = run_asked(file, args, &a, whole);
    interrupt_unwatch();
    positions.clear();
    position_lines.clear();
    position_errors.clear();
    return status;
}
