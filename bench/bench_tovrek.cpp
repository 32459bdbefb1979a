// Benchmarks of the library operations on every shape of library (see
// tests/support/library_shapes.h) at 1000, 4000 and 8000 nodes. Where an
// operation has a raw baseline, every iteration times the operation and then
// the baseline on the same bytes, so the two are interleaved and the ratio of
// their medians is not thrown by a busy machine. A summary of the goals
// follows:
// - nothing grows faster than linearly: t(8000) / t(1000) <= 9 on every shape;
// - load within 8 times a raw read of the same bytes, merge of the library's
//   own file within 10 times (at 8000 nodes, every shape);
// - the save with its sync within 1.5 times a raw write + fsync + rename +
//   directory fsync of the same bytes; the save to memory within 10 times a
//   memcpy of them;
// - compaction within 3 times one linear pass over the pool plus a memmove
//   of the area;
// - a refresh after a cursor move repaints only the cursor cells and the
//   reply markers.
// Then the README's performance table, between its markers.
//
// Every benchmark times itself around the operation only (manual time), so
// restoring the library before an iteration is never measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "state/state.h"
#include "app/startup.h"
#include "files/names.h"
#include "comments/marks.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "library_check.h"
#include "library_shapes.h"
#include "platform/graphics.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

namespace {

constexpr int SIZES[] = {1000, 4000, 8000};
constexpr char NO_MATCH_KEYS[] = "zq{ENTER}";   // comments hold only a..p and spaces

constexpr double GROWTH_GOAL = 9;

// ---------------------------------------------------------------------------
// Timing

template <class F>
double micros_of(F&& operation) {
    auto start = std::chrono::steady_clock::now();
    operation();
    auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(stop - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// ---------------------------------------------------------------------------
// The working directory: library files are read and written for real.

fs::path work_dir;

void remove_work_dir() {
    if (work_dir.empty()) return;
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(work_dir, ec);
}

bool make_work_dir() {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path dir = fs::temp_directory_path() / ("tovrek-bench-" + std::to_string(seed()));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) {
            work_dir = dir;
            fs::current_path(dir);
            std::atexit(remove_work_dir);
            return true;
        }
    }
    return false;
}

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// ---------------------------------------------------------------------------
// A snapshot of the open library, so a destructive operation can start again
// from the same library without rebuilding it.

struct library_state {
    lib_node pool[LIB_SIZE + 1];
    std::uint32_t free_head;
    std::uint32_t lib_used;
    std::uint8_t info[INFO_SIZE + 1];
    std::uint32_t info_next;
    std::uint32_t info_holes;
    std::uint32_t info_free;
};

void capture(library_state& s) {
    std::memcpy(s.pool, lib_pool, sizeof s.pool);
    s.free_head = free_head;
    s.lib_used = lib_used;
    std::memcpy(s.info, info_area, sizeof s.info);
    s.info_next = info_next;
    s.info_holes = info_holes;
    s.info_free = info_free;
}

void restore(const library_state& s) {
    std::memcpy(lib_pool, s.pool, sizeof s.pool);
    free_head = s.free_head;
    lib_used = s.lib_used;
    std::memcpy(info_area, s.info, sizeof s.info);
    info_next = s.info_next;
    info_holes = s.info_holes;
    info_free = s.info_free;
    stand_at_root();
    modified = 0;
    update_mode = 0;
}

// ---------------------------------------------------------------------------
// Fixtures: one library of each shape and size, with its file.

struct fixture {
    int shape = 0;
    int nodes = 0;
    char name[NAME_SIZE] = {};        // e.g. L38000.DAT (shape 3, 8000 nodes), read by load and merge
    char path[NAME_SIZE] = {};
    char save_name[NAME_SIZE] = {};   // S38000.DAT, written by the save
    char save_dat[NAME_SIZE] = {};
    char save_bak[NAME_SIZE] = {};
    std::string raw_path;             // the raw baselines' file beside it
    std::vector<std::uint8_t> bytes;  // the library file
    std::vector<std::uint32_t> busy_line;   // root .. the node with the most replies
    std::uint32_t marks = 0;          // marked nodes
    std::uint32_t root_comment = 0;   // length of the root's comment, the first run of the area
    std::unique_ptr<library_state> state = std::make_unique<library_state>();
    std::string fault;                // empty when the fixture is sound
};

std::map<std::pair<int, int>, fixture> fixtures;
std::uint8_t file_buffer[1 << 16];

std::string file_label(const char* prefix, const fixture& f) {
    return std::string(prefix) + std::to_string(f.shape) + std::to_string(f.nodes);
}

std::size_t save_to_memory() {
    stand_at_root();
    lf_open_write_memory(file_buffer, sizeof file_buffer);
    write_tree(1);
    if (!lf_commit()) return 0;
    return lf_memory_size();
}

void build_fixture(fixture& f) {
    f.fault = build_shape(f.shape, f.nodes, 0x9e3779b9u ^ static_cast<std::uint32_t>(f.nodes));
    if (!f.fault.empty()) return;
    std::size_t size = save_to_memory();
    f.bytes.assign(file_buffer, file_buffer + size);
    f.busy_line = line_to_busiest();
    stand_at_root();
    f.marks = static_cast<std::uint32_t>(count_marks(0) - (is_marked(1) ? 1 : 0));   // below the root
    load_comment(1, 0);
    f.root_comment = comment_len;
    capture(*f.state);

    std::snprintf(f.name, sizeof f.name, "%s", file_label("L", f).c_str());
    std::snprintf(f.save_name, sizeof f.save_name, "%s", file_label("S", f).c_str());
    char bak[NAME_SIZE];
    if (!make_file_names(f.name, f.path, bak) || !make_file_names(f.save_name, f.save_dat, f.save_bak)) {
        f.fault = "file names refused";
        return;
    }
    f.raw_path = (work_dir / (file_label("R", f) + ".DAT")).string();
    if (size == 0 || !write_whole_file(f.path, f.bytes)) f.fault = "library file not written";
}

// The library of this shape and size, open and standing at the root.
fixture* open_fixture(benchmark::State& state, int shape, int nodes) {
    fixture& f = fixtures[{shape, nodes}];
    if (f.nodes == 0) {
        f.shape = shape;
        f.nodes = nodes;
        build_fixture(f);
    }
    if (!f.fault.empty()) {
        state.SkipWithError(f.fault.c_str());
        return nullptr;
    }
    restore(*f.state);
    return &f;
}

// ---------------------------------------------------------------------------
// Baselines

std::uint8_t raw_buffer[1 << 16];

// open, read to the end, close.
std::size_t raw_read(const fixture& f) {
    std::FILE* in = std::fopen(f.path, "rb");
    if (in == nullptr) return 0;
    std::size_t got = std::fread(raw_buffer, 1, sizeof raw_buffer, in);
    std::fclose(in);
    return got;
}

// The durable replacement of a file, done by hand: a new file written,
// synced and renamed over the old one, then the directory synced.
bool raw_write_sync(const fixture& f) {
    std::string temp = f.raw_path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, f.bytes.data(), f.bytes.size()) == static_cast<ssize_t>(f.bytes.size());
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), f.raw_path.c_str()) == 0;
    int dir = open(work_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    ok = fsync(dir) == 0 && ok;
    close(dir);
    return ok;
}

void raw_memcpy(const fixture& f) {
    std::memcpy(raw_buffer, f.bytes.data(), f.bytes.size());
    benchmark::ClobberMemory();
}

std::uint8_t area_copy[INFO_SIZE + 1];

// What any compaction must at least do: look at every node once and move
// the area once.
void raw_pool_pass_and_memmove(std::uint32_t hole) {
    std::uint32_t sum = 0;
    for (int n = 1; n <= LIB_SIZE; ++n) sum += lib_pool[n].info;
    benchmark::DoNotOptimize(sum);
    std::memmove(area_copy + 1, area_copy + 1 + hole, INFO_SIZE - hole);
    benchmark::ClobberMemory();
}

// ---------------------------------------------------------------------------
// The timing loop: the operation (after its untimed set-up), then its
// baseline when it has one; medians go to the counters.

struct timed {
    std::function<void()> setup;       // untimed, before every operation
    std::function<void()> operation;
    std::function<void()> baseline;    // empty: none
    std::function<bool()> check;       // after every operation: did it do its work?
    const char* fault;                 // reported when check fails
};

void run_timed(benchmark::State& state, const timed& t) {
    std::vector<double> op_times;
    std::vector<double> base_times;
    for (auto _ : state) {
        if (t.setup) t.setup();
        double op = micros_of(t.operation);
        if (t.check && !t.check()) {
            state.SkipWithError(t.fault);
            return;
        }
        state.SetIterationTime(op / 1e6);
        op_times.push_back(op);
        if (t.baseline) base_times.push_back(micros_of(t.baseline));
    }
    state.counters["median_us"] = median(op_times);
    state.counters["min_us"] = op_times.empty() ? 0 : *std::min_element(op_times.begin(), op_times.end());
    if (!base_times.empty()) {
        state.counters["baseline_us"] = median(base_times);
        state.counters["baseline_min_us"] = *std::min_element(base_times.begin(), base_times.end());
    }
}

// Runs a command that reads keys; false when it wanted more keys than given
// or left some.
template <class F>
bool with_keys(const std::string& keys, F&& command) {
    test_keys(keys);
    try {
        command();
    } catch (const test_keys_exhausted&) {
        return false;
    }
    return test_keys_left() == 0;
}

// ---------------------------------------------------------------------------
// Load, merge and save

void bm_load(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    run_timed(state, {[] { lib_reset(); }, [f] { read_library_file(f->name, f->path); },
                      [f] { raw_read(*f); },
                      [f] { return records_read == static_cast<std::uint32_t>(f->nodes) && added == records_read &&
                                   read_damage == 0 && lib_used == f->nodes; },
                      "load did not read the whole library"});
    state.counters["file_bytes"] = static_cast<double>(f->bytes.size());
}

// The reader alone: the same bytes from a memory stream.
void bm_load_memory(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    run_timed(state, {[] { lib_reset(); },
                      [f] {
                          lf_open_read_memory(f->bytes.data(), f->bytes.size());
                          read_library_stream();
                      },
                      [f] { raw_memcpy(*f); },
                      [f] { return added == static_cast<std::uint32_t>(f->nodes) && lib_used == f->nodes; },
                      "load did not read the whole library"});
}

// The library's own file merged into it: every record is looked up and
// followed, nothing is added.
void bm_merge_full(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    run_timed(state, {[] { stand_at_root(); }, [f] { read_library_file(f->name, f->path); },
                      [f] { raw_read(*f); },
                      [f] { return records_read == static_cast<std::uint32_t>(f->nodes) && added == 0 &&
                                   lib_used == f->nodes && modified == 0; },
                      "merge did not follow every record"});
}

// The save command itself: backup check, atomic replace, fsync of the file
// and of its directory, rename.
void bm_save_fsync(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::snprintf(file_name, sizeof file_name, "%s", f->save_name);
    std::snprintf(dat_path, sizeof dat_path, "%s", f->save_dat);
    std::snprintf(bak_path, sizeof bak_path, "%s", f->save_bak);
    bool raw_ok = true;
    run_timed(state, {[] { modified = 1; }, [] { save_library(); }, [f, &raw_ok] { raw_ok = raw_write_sync(*f) && raw_ok; },
                      [f] {
                          std::error_code ec;
                          return modified == 0 && fs::file_size(f->save_dat, ec) == f->bytes.size();
                      },
                      "save did not write the library"});
    if (!raw_ok) state.SkipWithError("raw write failed");
}

// The writer without the disk: the same walk and byte stream into memory.
void bm_save_memory(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    run_timed(state, {nullptr, [] { save_to_memory(); }, [f] { raw_memcpy(*f); },
                      [f] { return lf_memory_size() == f->bytes.size() &&
                                   std::memcmp(file_buffer, f->bytes.data(), f->bytes.size()) == 0; },
                      "memory save differs from the library file"});
}

// ---------------------------------------------------------------------------
// Walks over the whole library

void bm_subtree_count(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::uint32_t count = 0;
    run_timed(state, {nullptr, [&count] { count = subtree_count(); }, nullptr,
                      [f, &count] { return count == f->nodes - 1; }, "subtree_count is wrong"});
}

void bm_search_no_match(benchmark::State& state, int shape, int nodes) {
    if (open_fixture(state, shape, nodes) == nullptr) return;
    bool ok = true;
    run_timed(state, {[] { stand_at_root(); }, [&ok] { ok = with_keys(NO_MATCH_KEYS, search_comments); }, nullptr,
                      [&ok] { return ok && move_count == 1; }, "search stopped early"});
}

// Every mark below the root is shown in turn, the user going on each time.
void bm_find_mark(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::string keys(f->marks, 'y');
    bool ok = true;
    run_timed(state, {[] { stand_at_root(); }, [&] { ok = with_keys(keys, find_next_mark); }, nullptr,
                      [&ok] { return ok && move_count == 1; }, "find-mark did not visit every mark"});
    state.counters["marks"] = f->marks;
}

// ---------------------------------------------------------------------------
// Destructive operations, each on a freshly restored library

// Every reply of the root deleted in turn: all nodes but the root. A reply
// with moves below it asks twice before it goes.
void bm_delete_below_root(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    bool ok = true;
    run_timed(state, {[f] { restore(*f->state); },
                      [&ok] {
                          while (lib_pool[1].child != 0 && ok) {
                              move_count = 2;
                              move_path[2] = lib_pool[1].child;
                              the_index = move_path[2];
                              ok = with_keys(lib_pool[the_index].child != 0 ? "yy" : "", delete_move);
                          }
                      },
                      nullptr,
                      [f, &ok] { return ok && lib_used == 1 && info_next - 1 - info_holes == f->root_comment; },
                      "delete did not free every node below the root"});
}

// The root's comment, the first run of the area, given back, and compaction
// asked for one byte more than that hole: every other run is moved down.
void bm_compact_worst(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::uint32_t hole = f->root_comment;
    std::uint32_t hole_end = 0;
    std::uint32_t result = 1;
    std::memcpy(area_copy, info_area, sizeof area_copy);
    run_timed(state, {[&] {
                          restore(*f->state);
                          release_comment(1, 1);
                          hole_end = info_next;
                      },
                      [&] { result = compact_info_area(static_cast<std::uint32_t>(hole + 1)); },
                      [hole] { raw_pool_pass_and_memmove(hole); },
                      [&] { return result == 0 && info_next == hole_end - hole && info_holes == 0; },
                      "compaction did not close the hole"});
}

// ---------------------------------------------------------------------------
// Board refresh, with the cells it paints counted
//
// Counting paints: the board area is filled with a colour nothing draws, the
// refresh runs, and every pixel no longer holding that colour was written.
// The untouched pixels get their old values back, so the screen is as a
// plain refresh leaves it.

constexpr std::uint8_t UNUSED_COLOUR = 13;
// Pixels 0..207 across cover every cell (7..201); down, the screen ends at 199.
constexpr int BOARD_RIGHT = 208;
constexpr int BOARD_BOTTOM = GFX_HEIGHT < 208 ? GFX_HEIGHT : 208;

std::uint8_t frame_before[GFX_HEIGHT][GFX_WIDTH];

struct paint_count {
    int pixels_written = 0;
    int pixels_changed = 0;
    bool cell_written[16][16] = {};   // [column][row], 1..15
    bool cell_changed[16][16] = {};
    int cells_written = 0;
    int cells_changed = 0;
    int outside_cells = 0;            // pixels written off every cell
};

int cell_of(int pixel) { return pixel < 7 || pixel > 201 ? 0 : (pixel - 7) / 13 + 1; }

template <class F>
paint_count count_paints(F&& refresh) {
    paint_count count;
    std::memcpy(frame_before, gfx_frame, sizeof frame_before);
    for (int y = 0; y < BOARD_BOTTOM; ++y)
        for (int x = 0; x < BOARD_RIGHT; ++x) gfx_frame[y][x] = UNUSED_COLOUR;
    refresh();
    for (int y = 0; y < BOARD_BOTTOM; ++y) {
        for (int x = 0; x < BOARD_RIGHT; ++x) {
            bool written = gfx_frame[y][x] != UNUSED_COLOUR;
            if (!written) gfx_frame[y][x] = frame_before[y][x];
            bool changed = gfx_frame[y][x] != frame_before[y][x];
            int column = cell_of(x);
            int row = cell_of(y);
            if (written) {
                ++count.pixels_written;
                if (column == 0 || row == 0) ++count.outside_cells;
                else count.cell_written[column][row] = true;
            }
            if (changed) {
                ++count.pixels_changed;
                if (column != 0 && row != 0) count.cell_changed[column][row] = true;
            }
        }
    }
    for (int column = 1; column <= 15; ++column) {
        for (int row = 1; row <= 15; ++row) {
            count.cells_written += count.cell_written[column][row];
            count.cells_changed += count.cell_changed[column][row];
        }
    }
    return count;
}

void report_paints(benchmark::State& state, const paint_count& count) {
    state.counters["px_written"] = count.pixels_written;
    state.counters["px_changed"] = count.pixels_changed;
    state.counters["cells_written"] = count.cells_written;
    state.counters["cells_changed"] = count.cells_changed;
}

void set_line(const std::vector<std::uint32_t>& line) {
    move_count = static_cast<std::uint32_t>(line.size());
    for (std::size_t k = 0; k < line.size(); ++k) move_path[k + 1] = line[k];
    the_index = move_path[move_count];
}

// A screen in step with the library: grid on a cleared screen, every point
// empty in board_shadow, then one refresh at the node with the most replies.
void screen_at_busy_node(const fixture& f, int cursor_column, int cursor_row) {
    screen_clear();
    std::memset(board, '.', sizeof board);
    std::memset(board_shadow, '.', sizeof board_shadow);
    cursor_x = cursor_drawn_x = static_cast<std::uint32_t>(cursor_column);
    cursor_y = cursor_drawn_y = static_cast<std::uint32_t>(cursor_row);
    draw_grid();
    set_line(f.busy_line);
    draw_board();
}

// Cells a refresh after a cursor move may paint: the old and the new cursor
// cell, and the reply markers.
int stray_cells(const paint_count& count, int old_column, int old_row) {
    int stray = 0;
    for (int column = 1; column <= 15; ++column) {
        for (int row = 1; row <= 15; ++row) {
            if (!count.cell_written[column][row]) continue;
            bool cursor = (column == old_column && row == old_row) || (column == cursor_x && row == cursor_y);
            if (!cursor && board[column + 16 * (row - 1)] != '#') ++stray;
        }
    }
    return stray + (count.outside_cells > 0 ? 1 : 0);
}

int markers_on_board() {
    int markers = 0;
    for (int q = 1; q <= 240; ++q) markers += board[q] == '#';
    return markers;
}

void full_redraw() {
    draw_grid();
    for (int row = 1; row <= 15; ++row)
        for (int column = 1; column <= 15; ++column) draw_point(column, row, board[column + 16 * (row - 1)]);
    draw_cursor(cursor_x, cursor_y, 1);
}

// The cursor steps between two neighbouring points and back.
void bm_refresh_cursor(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    screen_at_busy_node(*f, 3, 12);
    cursor_x = 4;
    paint_count count = count_paints([] { draw_board(); });
    report_paints(state, count);
    state.counters["markers"] = markers_on_board();
    state.counters["stray_cells"] = stray_cells(count, 3, 12);
    run_timed(state, {[] { cursor_x = cursor_x == 3 ? 4 : 3; }, [] { draw_board(); }, [] { full_redraw(); }, nullptr, ""});
}

// Forward one known reply and back again, the cursor on that reply's point
// as after playing it.
void bm_refresh_move(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::vector<std::uint32_t> longer = f->busy_line;
    std::uint32_t reply = lib_pool[longer.back()].child;
    longer.push_back(reply);
    screen_at_busy_node(*f, lib_pool[reply].pos % 16, lib_pool[reply].pos / 16 + 1);
    set_line(longer);
    paint_count count = count_paints([] { draw_board(); });
    report_paints(state, count);
    bool forward = false;
    run_timed(state, {[&] {
                          set_line(forward ? longer : f->busy_line);
                          forward = !forward;
                      },
                      [] { draw_board(); }, [] { full_redraw(); }, nullptr, ""});
}

// ---------------------------------------------------------------------------
// The operations, their baselines and goals

typedef void (*bench_fn)(benchmark::State&, int, int);

struct operation {
    const char* name;
    bench_fn fn;
    const char* baseline;    // what the baseline is, nullptr: none
    double goal;             // largest ratio to the baseline, 0: none
    int goal_all_sizes;      // 1: the goal holds at every size, 0: at 8000 nodes
    int needs_comments;      // run only on shapes with comments
    const char* readme;      // its row in the README table
};

const operation OPERATIONS[] = {
    {"load", bm_load, "raw read", 8, 0, 0, "load"},
    {"load_memory", bm_load_memory, "memcpy", 0, 0, 0, "load from memory (the reader alone)"},
    {"merge_full", bm_merge_full, "raw read", 10, 0, 0, "merge of the library's own file"},
    {"save_fsync", bm_save_fsync, "raw write + fsync + rename + dir fsync", 1.5, 1, 0, "save to disk"},
    {"save_memory", bm_save_memory, "memcpy", 10, 1, 0, "save to memory (the writer alone)"},
    {"subtree_count", bm_subtree_count, nullptr, 0, 0, 0, "`subtree_count` at the root"},
    {"search_no_match", bm_search_no_match, nullptr, 0, 0, 0, "comment search without a hit"},
    {"find_mark", bm_find_mark, nullptr, 0, 0, 0, "find-mark through every mark"},
    {"delete_below_root", bm_delete_below_root, nullptr, 0, 0, 0, "delete everything below the root"},
    {"compact_worst", bm_compact_worst, "pool pass + memmove", 3, 1, 1, "compaction, every run moved"},
    {"refresh_cursor", bm_refresh_cursor, "full redraw", 0, 0, 0, "board refresh after a cursor move"},
    {"refresh_move", bm_refresh_move, "full redraw", 0, 0, 0, "board refresh after a move"},
};

bool has_comments(int shape) { return shape == SHAPE_FULL_COMMENTS || shape == SHAPE_SIZED_COMMENTS; }

std::string bench_name(const operation& op, int shape, int nodes) {
    return std::string(op.name) + "/" + shape_name(shape) + "/" + std::to_string(nodes);
}

// ---------------------------------------------------------------------------
// Collecting the results for the summary

struct result {
    bool failed = false;
    std::map<std::string, double> counters;
    double value(const char* key) const {
        auto it = counters.find(key);
        return it == counters.end() ? -1 : it->second;
    }
};

std::map<std::string, result> results;   // by benchmark name

// The console table as usual (without colour, so it reads well in a log),
// with every figure kept for the summary.
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    collecting_reporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            result& r = results[run.run_name.function_name];
            r.failed = run.error_occurred;
            for (const auto& [key, counter] : run.counters) r.counters[key] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

const result* find_result(const operation& op, int shape, int nodes) {
    auto it = results.find(bench_name(op, shape, nodes));
    if (it == results.end() || it->second.failed) return nullptr;
    return &it->second;
}

bool was_run(const operation& op, int shape, int nodes) { return results.count(bench_name(op, shape, nodes)) != 0; }

std::string micros_text(double micros) {
    char text[32];
    if (micros >= 10000) std::snprintf(text, sizeof text, "%.1f ms", micros / 1000.0);
    else if (micros >= 10) std::snprintf(text, sizeof text, "%.0f µs", micros);
    else std::snprintf(text, sizeof text, "%.2f µs", micros);
    return text;
}

int goals_over = 0;

const char* verdict(bool ok) {
    if (!ok) ++goals_over;
    return ok ? "ok" : "OVER";
}

void print_baseline_table() {
    std::printf("\n| operation | shape | nodes | median | baseline | baseline median | ratio | goal |\n");
    std::printf("|---|---|---:|---:|---|---:|---:|---|\n");
    for (const operation& op : OPERATIONS) {
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            for (int nodes : SIZES) {
                if (!was_run(op, shape, nodes)) continue;
                const result* r = find_result(op, shape, nodes);
                if (r == nullptr) {
                    std::printf("| %s | %s | %d | failed | | | | %s |\n", op.name, shape_name(shape), nodes, verdict(false));
                    continue;
                }
                double t = r->value("median_us");
                double base = r->value("baseline_us");
                if (op.baseline == nullptr || base <= 0) {
                    std::printf("| %s | %s | %d | %s | - | | | |\n", op.name, shape_name(shape), nodes, micros_text(t).c_str());
                    continue;
                }
                double ratio = t / base;
                std::string goal = "-";
                if (op.goal > 0 && (op.goal_all_sizes || nodes == 8000)) {
                    char text[40];
                    std::snprintf(text, sizeof text, "<= %g: %s", op.goal, verdict(ratio <= op.goal));
                    goal = text;
                }
                std::printf("| %s | %s | %d | %s | %s | %s | %.2f | %s |\n", op.name, shape_name(shape), nodes,
                            micros_text(t).c_str(), op.baseline, micros_text(base).c_str(), ratio, goal.c_str());
            }
        }
    }
}

// t(8000) / t(1000) of an operation on a shape; -1 when either is missing.
double growth(const operation& op, int shape) {
    const result* small = find_result(op, shape, 1000);
    const result* large = find_result(op, shape, 8000);
    if (small == nullptr || large == nullptr || small->value("median_us") <= 0) return -1;
    return large->value("median_us") / small->value("median_us");
}

void print_growth_table() {
    std::printf("\n| operation |");
    for (int shape = 0; shape < SHAPE_COUNT; ++shape) std::printf(" %s |", shape_name(shape));
    std::printf(" goal <= %g |\n|---|", GROWTH_GOAL);
    for (int shape = 0; shape < SHAPE_COUNT; ++shape) std::printf("---:|");
    std::printf("---|\n");
    for (const operation& op : OPERATIONS) {
        std::printf("| %s |", op.name);
        bool ok = true;
        bool any = false;
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            if (!was_run(op, shape, 1000) || !was_run(op, shape, 8000)) {
                std::printf(" |");
                continue;
            }
            any = true;
            double g = growth(op, shape);
            ok = ok && g >= 0 && g <= GROWTH_GOAL;
            if (g < 0) std::printf(" failed |");
            else std::printf(" %.2f |", g);
        }
        std::printf(" %s |\n", any ? verdict(ok) : "");
    }
}

void print_paint_table() {
    const operation* refreshes[] = {&OPERATIONS[10], &OPERATIONS[11]};
    std::printf("\n| refresh | shape | nodes | pixels written | pixels changed | cells written | cells changed | markers | stray cells | goal |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (const operation* op : refreshes) {
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            for (int nodes : SIZES) {
                const result* r = find_result(*op, shape, nodes);
                if (r == nullptr) continue;
                bool cursor = std::strcmp(op->name, "refresh_cursor") == 0;
                std::string goal = "-";
                if (cursor) goal = std::string("only cursor cells and markers: ") + verdict(r->value("stray_cells") == 0);
                std::printf("| %s | %s | %d | %.0f | %.0f | %.0f | %.0f | %s | %s | %s |\n", op->name, shape_name(shape), nodes,
                            r->value("px_written"), r->value("px_changed"), r->value("cells_written"),
                            r->value("cells_changed"), cursor ? std::to_string(static_cast<int>(r->value("markers"))).c_str() : "",
                            cursor ? std::to_string(static_cast<int>(r->value("stray_cells"))).c_str() : "", goal.c_str());
            }
        }
    }
}

// The README's table: every operation at 8000 nodes on every shape, with its
// ratio to the baseline, and the largest growth from 1000 nodes.
void print_readme_table() {
    std::printf("\n<!-- bench table begin -->\n| operation at 8000 nodes | baseline |");
    for (int shape = 0; shape < SHAPE_COUNT; ++shape) std::printf(" %s |", shape_name(shape));
    std::printf(" largest 8000 / 1000 |\n|---|---|");
    for (int shape = 0; shape < SHAPE_COUNT; ++shape) std::printf("---:|");
    std::printf("---:|\n");
    for (const operation& op : OPERATIONS) {
        std::string base = op.baseline == nullptr ? "–" : op.baseline;
        if (op.goal > 0) {
            char goal[32];
            std::snprintf(goal, sizeof goal, " (goal ≤ %g×)", op.goal);
            base += goal;
        }
        std::printf("| %s | %s |", op.readme, base.c_str());
        double largest = -1;
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            const result* r = find_result(op, shape, 8000);
            largest = std::max(largest, growth(op, shape));
            if (r == nullptr) {
                std::printf(" – |");
                continue;
            }
            std::string cell = micros_text(r->value("median_us"));
            if (op.baseline != nullptr && r->value("baseline_us") > 0) {
                char ratio[32];
                std::snprintf(ratio, sizeof ratio, " (%.1f×)", r->value("median_us") / r->value("baseline_us"));
                cell += ratio;
            }
            std::printf(" %s |", cell.c_str());
        }
        if (largest < 0) std::printf(" – |\n");
        else std::printf(" %.1f |\n", largest);
    }
    std::printf("<!-- bench table end -->\n");
}

int failed_runs() {
    int failed = 0;
    for (const auto& [name, r] : results) failed += r.failed;
    return failed;
}

void print_summary() {
    print_baseline_table();
    print_growth_table();
    print_paint_table();
    std::printf("\n%s\n", goals_over == 0 ? "Goals: every one measured is met." : "Goals: some are OVER (see above).");
    int failed = failed_runs();
    if (failed != 0) std::printf("%d benchmark runs FAILED their own checks.\n", failed);
    print_readme_table();
}

void register_benchmarks() {
    for (const operation& op : OPERATIONS) {
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            if (op.needs_comments && !has_comments(shape)) continue;
            for (int nodes : SIZES) {
                bench_fn fn = op.fn;
                benchmark::RegisterBenchmark(bench_name(op, shape, nodes).c_str(),
                                             [fn, shape, nodes](benchmark::State& state) { fn(state, shape, nodes); })
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!make_work_dir()) {
        std::fprintf(stderr, "bench_tovrek: no temporary directory\n");
        return 1;
    }
    test_backend_reset();
    start_graphics();
    register_benchmarks();
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_summary();
    // Goals are reported, not enforced; only a benchmark whose operation did
    // not do its work makes the run fail.
    return failed_runs() == 0 ? 0 : 1;
}
