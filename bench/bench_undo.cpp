// The undo history's and the journal's costs, each beside its floor measured
// in the same run: the journal's append with its fdatasync against a bare
// write and fdatasync of the same bytes; undo and redo of a merge of 10^5
// and 10^6 moves against restoring the same nodes in arrays of the floor's
// own; the memory a step of each kind holds. The floors are checked to give
// the same result before they are timed.
//   bench_undo DIR    (DIR on the disk to measure; its files are removed)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/tree_commands.h"
#include "comments/marks.h"
#include "comments/store.h"
#include "files/names.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "library_check.h"
#include "library_shapes.h"
#include "platform/lib_file.h"
#include "state/state.h"
#include "undo/history.h"
#include "undo/journal.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int failures = 0;
void check(bool ok, const char* what) {
    if (ok) return;
    std::printf("CHECK FAILED: %s\n", what);
    ++failures;
}

std::string exported() {
    std::vector<std::uint8_t> buffer(4 * std::size_t{lib_used} + 2 * std::size_t{info_next} + 64);
    lf_file* f = lf_open_write_memory(buffer.data(), buffer.size());
    write_tree(f, 1);
    if (!lf_commit(f)) return "";
    return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(lf_memory_size(f)));
}

long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// ---------------------------------------------------------------------------
// The journal's append

void journal_append(const std::string& dir) {
    constexpr int ROUNDS = 200;
    build_shape(SHAPE_RANDOM, 5000, 7);   // the pool keeps room for the moves added
    std::snprintf(file_name, sizeof file_name, "BENCH.DAT");
    std::snprintf(dat_path, sizeof dat_path, "%s/BENCH.DAT", dir.c_str());
    write_library_file(1, dat_path);
    history_forget();
    journal_begin(dat_path, nullptr);
    // A line twenty moves deep, where most work is done.
    line_to_root();
    for (int k = 0; k < 20 && lib_pool[the_index].child != 0; ++k) go_child(lib_pool[lib_pool[the_index].child].pos);
    std::uint8_t free_square = 0;
    for (int s = 1; s < 256 && free_square == 0; ++s)
        if (is_square(static_cast<std::uint8_t>(s)) && !on_line(static_cast<std::uint8_t>(s)) && child_at(static_cast<std::uint8_t>(s)) == 0)
            free_square = static_cast<std::uint8_t>(s);
    std::vector<double> program;
    long before = -1;
    for (int r = 0; r < ROUNDS; ++r) {
        history_begin();
        check(add_or_go(free_square) == MOVE_ADDED, "a move added");
        history_end(STEP_ADD);
        long at = file_size(journal_path());
        auto t = clock_type::now();
        journal_step(STEP_ADD);
        program.push_back(ms_since(t));
        if (before < 0) before = at < 0 ? 0 : at;
        undo_report u = history_undo();
        check(u.outcome == UNDO_DONE, "the move undone");
        t = clock_type::now();
        journal_undo_redo(&u);
        program.push_back(ms_since(t));
    }
    long journal_bytes = file_size(journal_path()) - before;
    journal_end(0);
    // The floor: the same bytes, a record at a time, written and synced.
    std::string floor_path = dir + "/floor.bin";
    int fd = open(floor_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    std::vector<double> floor;
    long per_record = journal_bytes / (2 * ROUNDS);
    std::vector<char> record(static_cast<std::size_t>(per_record > 0 ? per_record : 1), 'r');
    for (int r = 0; r < 2 * ROUNDS; ++r) {
        auto t = clock_type::now();
        if (write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) check(false, "floor write");
        fdatasync(fd);
        floor.push_back(ms_since(t));
    }
    close(fd);
    check(file_size(floor_path) == static_cast<long>(record.size()) * 2 * ROUNDS, "the floor wrote its bytes");
    check(per_record > 0, "the journal wrote its records");
    unlink(floor_path.c_str());
    double p = median(program);
    double f = median(floor);
    std::printf("| journal append + fdatasync (%ld-byte records) | %.3f ms | %.3f ms | %.2fx (goal <= 1.5x, and < 16.7 ms) %s |\n",
                per_record, p, f, p / f, p <= 1.5 * f && p < 16.7 ? "ok" : "OVER");
    if (!(p <= 1.5 * f && p < 16.7)) ++failures;
}

// ---------------------------------------------------------------------------
// Undo and redo of a merge

struct merge_figures {
    double undo_ms, redo_ms, undo_floor_ms, redo_floor_ms;
    double bytes_per_move;
};

merge_figures merge_of(int moves) {
    build_shape(SHAPE_SIZED_COMMENTS, moves, 11);
    std::string table = exported();
    fresh_library();
    give_library_a_root();
    std::string root_only = exported();
    history_forget();
    std::size_t memory = history_memory();
    history_begin();
    read_library_stream(lf_open_read_memory(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()));
    history_end(STEP_MERGE);
    merge_figures m{};
    std::uint32_t added = lib_used - 1;
    m.bytes_per_move = static_cast<double>(history_memory() - memory) / added;
    std::string merged = exported();
    check(merged.size() > table.size() / 2, "the merge added the table");
    // What the floor restores: the nodes as the merge left them, and their
    // comment bytes, in arrays of its own.
    std::uint32_t top = lib_top;
    std::vector<lib_node> pool_after(lib_pool, lib_pool + top + 1);
    std::vector<std::uint8_t> info_after(info_area, info_area + info_next);
    std::vector<double> undo, redo;
    for (int r = 0; r < 5; ++r) {
        auto t = clock_type::now();
        history_undo();
        undo.push_back(ms_since(t));
        check(exported() == root_only, "undo gives the library before the merge");
        t = clock_type::now();
        history_redo();
        redo.push_back(ms_since(t));
        check(exported() == merged, "redo gives the merge again");
    }
    // The floor's undo: the new nodes' comment bytes cleared, the root
    // without replies, the pool back to one node; its redo: the nodes and
    // the bytes put back.
    std::vector<lib_node> pool(pool_after);
    std::vector<std::uint8_t> info(info_after);
    std::vector<double> undo_floor, redo_floor;
    for (int r = 0; r < 5; ++r) {
        auto t = clock_type::now();
        std::uint32_t floor_top = top;
        for (std::uint32_t n = 2; n <= floor_top; ++n) {
            std::uint32_t at = pool[n].info;
            if (at == 0) continue;
            while (!(info[at] & 0x80)) info[at++] = 0;
            info[at] = 0;
        }
        pool[1].child = 0;
        pool[1].below = 0;
        floor_top = 1;
        undo_floor.push_back(ms_since(t));
        check(floor_top == 1 && pool[1].child == 0, "the floor's undo");
        t = clock_type::now();
        std::memcpy(pool.data(), pool_after.data(), pool_after.size() * sizeof(lib_node));
        std::memcpy(info.data(), info_after.data(), info_after.size());
        redo_floor.push_back(ms_since(t));
        check(pool[top].pos == lib_pool[top].pos && pool[1].below == lib_pool[1].below, "the floor's redo");
    }
    m.undo_ms = median(undo);
    m.redo_ms = median(redo);
    m.undo_floor_ms = median(undo_floor);
    m.redo_floor_ms = median(redo_floor);
    return m;
}

void merge_undo() {
    merge_figures small = merge_of(100000);
    merge_figures big = merge_of(1000000);
    std::printf("| undo of a merge, 10^5 moves | %.2f ms | %.2f ms | |\n", small.undo_ms, small.undo_floor_ms);
    std::printf("| undo of a merge, 10^6 moves | %.2f ms | %.2f ms | %.1fx the 10^5 (linear: about 10x) |\n", big.undo_ms,
                big.undo_floor_ms, big.undo_ms / small.undo_ms);
    std::printf("| redo of a merge, 10^5 moves | %.2f ms | %.2f ms | |\n", small.redo_ms, small.redo_floor_ms);
    std::printf("| redo of a merge, 10^6 moves | %.2f ms | %.2f ms | %.1fx the 10^5 (linear: about 10x) |\n", big.redo_ms,
                big.redo_floor_ms, big.redo_ms / small.redo_ms);
    std::printf("| memory of a merge's step | %.1f bytes a move at 10^5, %.1f at 10^6 | | |\n", small.bytes_per_move,
                big.bytes_per_move);
    double ratio = big.undo_ms / small.undo_ms;
    if (ratio > 20) {
        std::printf("undo of a merge is not linear: %.1fx\n", ratio);
        ++failures;
    }
}

// ---------------------------------------------------------------------------
// Memory per step

// The first free square of the line's position.
std::uint8_t free_square() {
    for (int s = 1; s < 256; ++s)
        if (is_square(static_cast<std::uint8_t>(s)) && !on_line(static_cast<std::uint8_t>(s)) &&
            child_at(static_cast<std::uint8_t>(s)) == 0)
            return static_cast<std::uint8_t>(s);
    return 0;
}

void put_comment_text(const char* text) {
    comment_len = 0;
    for (const char* c = text; *c; ++c) comment_buf[++comment_len] = static_cast<std::uint8_t>(*c);
    store_comment(the_index, 1);
}

void go_down(int moves) {
    for (int k = 0; k < moves && lib_pool[the_index].child != 0; ++k) go_child(lib_pool[lib_pool[the_index].child].pos);
}

// Each change made as a key makes it, where the step before ended unless
// the row says otherwise, and the bytes the history holds for it; each
// undone and redone once, to check that the step is whole.
void step_memory() {
    build_shape(SHAPE_RANDOM, 5000, 3);
    history_forget();
    line_to_root();
    go_down(20);
    std::printf("| memory of one step, at move %d | | | |\n", move_count);
    enum { ADD, COMMENT, CHANGE, MARK, DELETE, ELSEWHERE };
    // The goal of a small step: a few dozen bytes (48), and a comment's text.
    constexpr std::size_t SMALL = 48;
    constexpr std::size_t TEXT = 30;
    struct kind {
        const char* name;
        int step;
        int change;
        std::size_t goal;   // 0: none
    };
    const kind kinds[] = {
        {"a mark set, the first step after a load (its line kept whole)", STEP_MARK, MARK, 0},
        {"a move added", STEP_ADD, ADD, SMALL},
        {"a comment added (30 characters)", STEP_COMMENT, COMMENT, SMALL + TEXT},
        {"the comment changed (one character of it)", STEP_COMMENT, CHANGE, SMALL + TEXT},
        {"a mark set", STEP_MARK, MARK, SMALL},
        {"the move deleted (with its comment and mark)", STEP_DELETE, DELETE, 0},
        {"a move added", STEP_ADD, ADD, SMALL},
        {"the move deleted (a bare leaf)", STEP_DELETE, DELETE, 0},
        {"a move added 5 moves back and down another reply", STEP_ADD, ELSEWHERE, 0},
    };
    for (const kind& k : kinds) {
        std::size_t before = history_memory();
        std::string library_before = exported();
        history_begin();
        switch (k.change) {
        case ADD: add_or_go(free_square()); break;
        case COMMENT: put_comment_text("a comment of thirty characters"); break;
        case CHANGE:
            release_comment(the_index, 1);
            put_comment_text("a comment of thirty character!");
            break;
        case MARK: toggle_mark(); break;
        case DELETE: delete_move(1); break;
        default: break;
        }
        if (k.change == ELSEWHERE) {
            history_end(STEP_NONE);   // the walk is no change
            int depth = move_count - 5;
            line_to_root();
            go_down(depth - 1);
            std::uint32_t reply = lib_pool[the_index].child;
            if (reply != 0 && lib_pool[reply].sibling != 0) reply = lib_pool[reply].sibling;
            if (reply != 0) go_child(lib_pool[reply].pos);
            history_begin();
            add_or_go(free_square());
        }
        history_end(k.step);
        std::string library_after = exported();
        check(library_after != library_before, k.name);
        history_undo();
        check(exported() == library_before, "the step undone");
        history_redo();
        check(exported() == library_after, "the step redone");
        std::size_t bytes = history_memory() - before;
        if (k.goal == 0) {
            std::printf("|   %s | %zu bytes | | |\n", k.name, bytes);
            continue;
        }
        std::printf("|   %s | %zu bytes | | goal <= %zu %s |\n", k.name, bytes, k.goal, bytes <= k.goal ? "ok" : "OVER");
        if (bytes > k.goal) ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_undo DIR\n");
        return 2;
    }
    arena_setup(POOL_NODES_DEFAULT, INFO_BYTES_DEFAULT);
    std::printf("| undo and journal | program | floor | |\n|---|---|---|---|\n");
    journal_append(argv[1]);
    merge_undo();
    step_memory();
    if (failures) std::printf("%d checks or goals failed\n", failures);
    return failures ? 1 : 0;
}
