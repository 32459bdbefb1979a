// Benchmarks of the library operations on libraries of 1000, 4000 and 8000
// nodes whose comments fill the whole comment area, each reported beside a
// raw baseline measured in the same run, followed by a summary of the goals:
// nothing grows faster than linearly with the library (8000 nodes at most 12
// times 1000), load and save within 10 times raw I/O of the same bytes, and a
// refresh after a cursor move repaints only the cells that changed (plus the
// reply markers, which every refresh repaints by design).
//
// Every benchmark times itself around the operation only (manual time), so
// rebuilding the library before an iteration is never measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
#include "platform/graphics.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

namespace {

constexpr int SIZES[] = {1000, 4000, 8000};
constexpr int COMMENT_COUNT = 1000;   // 500 of 13 bytes and 500 of 27: 20000 bytes
constexpr char NO_MATCH_KEYS[] = "zq{ENTER}";   // comments hold only a..p and spaces

// ---------------------------------------------------------------------------
// Timing

template <class F>
double seconds_of(F&& operation) {
    auto start = std::chrono::steady_clock::now();
    operation();
    auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(stop - start).count();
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
    std::uint16_t free_head;
    std::uint16_t lib_used;
    std::uint8_t info[INFO_SIZE + 1];
    std::uint16_t info_next;
    std::uint16_t info_holes;
    std::uint16_t info_free;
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
// Building a library of a given size.
//
// The root has a single reply; every other node lies below it, so deleting
// that reply frees all nodes but the root. Below it, lines of 1..30 moves
// grow from nodes picked at random, which gives a deep, branching tree (no
// line deeper than about 180 moves) with no square twice on any line.

struct xorshift {
    std::uint32_t s;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

std::uint16_t parent_of[LIB_SIZE + 1];
std::uint16_t depth_of[LIB_SIZE + 1];

std::uint16_t add_reply(std::uint16_t parent, std::uint8_t square) {
    std::uint16_t n = node_alloc();
    if (n == 0) return 0;
    node_init(n, square, 0);
    insert_child(parent, n);
    parent_of[n] = parent;
    depth_of[n] = static_cast<std::uint16_t>(depth_of[parent] + 1);
    return n;
}

// A square on neither the line to parent nor among parent's replies; 0 if none.
std::uint8_t pick_square(std::uint16_t parent, xorshift& rng) {
    bool taken[256] = {};
    for (std::uint16_t n = parent; n != 0; n = parent_of[n]) taken[lib_pool[n].pos] = true;
    for (std::uint16_t c = lib_pool[parent].child; c != 0; c = lib_pool[c].sibling) taken[lib_pool[c].pos] = true;
    for (int attempt = 0; attempt < 64; ++attempt) {
        int square = 1 + rng.below(15) + 16 * rng.below(15);
        if (!taken[square]) return static_cast<std::uint8_t>(square);
    }
    for (int row = 0; row < 15; ++row)
        for (int column = 1; column <= 15; ++column)
            if (!taken[column + 16 * row]) return static_cast<std::uint8_t>(column + 16 * row);
    return 0;
}

void grow_tree(int nodes, xorshift& rng) {
    the_index = 0;
    move_count = 0;
    add_or_go(CENTRE_POS);
    parent_of[1] = 0;
    depth_of[1] = 1;
    add_reply(1, 119);
    while (lib_used < nodes) {
        std::uint16_t from = static_cast<std::uint16_t>(2 + rng.below(lib_used - 1));
        if (depth_of[from] > 150) continue;
        int length = 1 + rng.below(30);
        for (int k = 0; k < length && lib_used < nodes && from != 0; ++k) {
            std::uint8_t square = pick_square(from, rng);
            if (square == 0) break;
            from = add_reply(from, square);
        }
    }
}

std::string comment_text(int length, xorshift& rng) {
    std::string text;
    for (int k = 0; k < length; ++k) text += rng.below(6) == 0 ? ' ' : static_cast<char>('a' + rng.below(16));
    if (text.front() == ' ') text.front() = 'a';
    return text;
}

// 1000 comments spread evenly over the node indices, 20000 bytes in all.
void fill_comments(int nodes, xorshift& rng) {
    int stride = nodes / COMMENT_COUNT;
    for (int i = 0; i < COMMENT_COUNT; ++i)
        set_comment(static_cast<std::uint16_t>(1 + i * stride), comment_text(i % 2 == 0 ? 13 : 27, rng));
}

struct fixture {
    int nodes = 0;
    char name[NAME_SIZE] = {};        // e.g. L1000.DAT, read by load and merge
    char path[NAME_SIZE] = {};
    char save_name[NAME_SIZE] = {};   // S1000.DAT, written by the save
    char save_dat[NAME_SIZE] = {};
    char save_bak[NAME_SIZE] = {};
    std::string raw_path;             // R1000.DAT, the raw-I/O baselines' file
    std::vector<std::uint8_t> bytes;  // the library file
    std::vector<std::uint16_t> busy_line;   // root .. the node with the most replies
    int deepest = 0;                  // moves on the longest line
    std::unique_ptr<library_state> state = std::make_unique<library_state>();
    std::string fault;                // empty when the fixture is sound
};

std::map<int, fixture> fixtures;
std::uint8_t file_buffer[1 << 16];

std::vector<std::uint16_t> line_to_busiest(int nodes) {
    std::uint16_t best = 1;
    int best_children = -1;
    for (int n = 1; n <= nodes; ++n) {
        int children = 0;
        for (std::uint16_t c = lib_pool[n].child; c != 0; c = lib_pool[c].sibling) ++children;
        if (children > best_children) {
            best = static_cast<std::uint16_t>(n);
            best_children = children;
        }
    }
    std::vector<std::uint16_t> line;
    for (std::uint16_t n = best; n != 0; n = parent_of[n]) line.insert(line.begin(), n);
    return line;
}

void set_line(const std::vector<std::uint16_t>& line) {
    move_count = static_cast<std::uint16_t>(line.size());
    for (std::size_t k = 0; k < line.size(); ++k) move_path[k + 1] = line[k];
    the_index = move_path[move_count];
}

std::size_t save_to_memory() {
    stand_at_root();
    lf_open_write_memory(file_buffer, sizeof file_buffer);
    write_tree(1);
    if (!lf_commit()) return 0;
    return lf_memory_size();
}

void build_fixture(fixture& f) {
    xorshift rng{0x9e3779b9u ^ static_cast<std::uint32_t>(f.nodes)};
    lib_reset();
    grow_tree(f.nodes, rng);
    fill_comments(f.nodes, rng);
    modified = 0;
    stand_at_root();
    if (lib_used != f.nodes) f.fault = "tree has the wrong size";
    else if (info_next != INFO_SIZE + 1) f.fault = "comments do not fill the area";
    else f.fault = library_check();
    if (!f.fault.empty()) return;

    std::size_t size = save_to_memory();
    f.bytes.assign(file_buffer, file_buffer + size);
    f.busy_line = line_to_busiest(f.nodes);
    for (int n = 1; n <= f.nodes; ++n) f.deepest = depth_of[n] > f.deepest ? depth_of[n] : f.deepest;
    capture(*f.state);

    std::snprintf(f.name, sizeof f.name, "L%d", f.nodes);
    std::snprintf(f.save_name, sizeof f.save_name, "S%d", f.nodes);
    char bak[NAME_SIZE];
    if (!make_file_names(f.name, f.path, bak) || !make_file_names(f.save_name, f.save_dat, f.save_bak)) {
        f.fault = "file names refused";
        return;
    }
    char raw_name[NAME_SIZE];
    std::snprintf(raw_name, sizeof raw_name, "R%d.DAT", f.nodes);
    f.raw_path = (work_dir / raw_name).string();
    if (size == 0 || !write_whole_file(f.path, f.bytes)) f.fault = "library file not written";
}

// The library of this size, open and standing at the root.
fixture* open_fixture(benchmark::State& state) {
    int nodes = static_cast<int>(state.range(0));
    fixture& f = fixtures[nodes];
    if (f.nodes == 0) {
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
// Load and save beside raw fread / fwrite of the same bytes

void bm_load(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        lib_reset();
        state.SetIterationTime(seconds_of([&] { read_library_file(f->name, f->path); }));
    }
    if (records_read != f->nodes || added != f->nodes || read_damage != 0 || lib_used != f->nodes)
        state.SkipWithError("load did not read the whole library");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(f->bytes.size());
    state.counters["deepest_line"] = f->deepest;
}

// The reader alone: the same bytes from a memory stream.
void bm_load_memory(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        lib_reset();
        state.SetIterationTime(seconds_of([&] {
            lf_open_read_memory(f->bytes.data(), f->bytes.size());
            read_library_stream();
        }));
    }
    if (records_read != f->nodes || added != f->nodes || read_damage != 0 || lib_used != f->nodes)
        state.SkipWithError("load did not read the whole library");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes.size()));
}

void bm_raw_fread(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    std::size_t got = 0;
    for (auto _ : state) {
        state.SetIterationTime(seconds_of([&] {
            std::FILE* in = std::fopen(f->path, "rb");
            got = in == nullptr ? 0 : std::fread(file_buffer, 1, sizeof file_buffer, in);
            if (in != nullptr) std::fclose(in);
        }));
    }
    if (got != f->bytes.size()) state.SkipWithError("fread did not read the file");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes.size()));
}

// The save command itself: backup check, atomic replace, fsync of the file
// and of its directory, rename.
void bm_save_fsync(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    std::snprintf(file_name, sizeof file_name, "%s", f->save_name);
    std::snprintf(dat_path, sizeof dat_path, "%s", f->save_dat);
    std::snprintf(bak_path, sizeof bak_path, "%s", f->save_bak);
    for (auto _ : state) {
        modified = 1;
        state.SetIterationTime(seconds_of([] { save_library(); }));
    }
    std::error_code ec;
    if (modified != 0 || fs::file_size(f->save_dat, ec) != f->bytes.size()) state.SkipWithError("save did not write the library");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes.size()));
}

// The writer without the disk: the same walk and byte stream into memory.
void bm_save_memory(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    std::size_t size = 0;
    for (auto _ : state) {
        state.SetIterationTime(seconds_of([&] {
            lf_open_write_memory(file_buffer, sizeof file_buffer);
            write_tree(1);
            lf_commit();
            size = lf_memory_size();
        }));
    }
    if (size != f->bytes.size() || std::memcmp(file_buffer, f->bytes.data(), size) != 0)
        state.SkipWithError("memory save differs from the library file");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes.size()));
}

void bm_raw_fwrite(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    bool ok = true;
    for (auto _ : state) {
        state.SetIterationTime(seconds_of([&] { ok = write_whole_file(f->raw_path, f->bytes) && ok; }));
    }
    if (!ok) state.SkipWithError("fwrite failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes.size()));
}

// The same bytes through the platform's replacing stream and its commit
// (fsyncs and rename), without the tree walk: what the save costs beyond
// its own work.
void bm_stream_commit(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    bool ok = true;
    for (auto _ : state) {
        state.SetIterationTime(seconds_of([&] {
            if (!lf_open_replace(f->raw_path.c_str())) {
                ok = false;
                return;
            }
            for (std::uint8_t b : f->bytes) lf_write_byte(b);
            ok = lf_commit() && ok;
        }));
    }
    if (!ok) state.SkipWithError("stream commit failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f->bytes.size()));
}

// ---------------------------------------------------------------------------
// Walks over the whole library

// The library's own file merged into it: every record is looked up and
// followed, nothing is added, and the pool stays full.
void bm_merge_full(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        stand_at_root();
        state.SetIterationTime(seconds_of([&] { read_library_file(f->name, f->path); }));
    }
    if (records_read != f->nodes || added != 0 || lib_used != f->nodes || modified != 0)
        state.SkipWithError("merge did not follow every record");
}

void bm_subtree_count(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    std::uint16_t count = 0;
    for (auto _ : state) {
        state.SetIterationTime(seconds_of([&] { count = subtree_count(); }));
        benchmark::DoNotOptimize(count);
    }
    if (count != f->nodes - 1) state.SkipWithError("subtree_count is wrong");
}

// Runs a command that reads keys; false when it wanted more keys than given.
template <class F>
bool with_keys(const char* keys, F&& command, double* seconds) {
    test_keys(keys);
    try {
        *seconds = seconds_of(command);
    } catch (const test_keys_exhausted&) {
        return false;
    }
    return test_keys_left() == 0;
}

void bm_search_no_match(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        stand_at_root();
        double seconds = 0;
        if (!with_keys(NO_MATCH_KEYS, search_comments, &seconds) || move_count != 1) {
            state.SkipWithError("search stopped early");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void bm_find_mark_none(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        stand_at_root();
        state.SetIterationTime(seconds_of([] { find_next_mark(); }));
    }
    if (move_count != 1) state.SkipWithError("find-mark did not come back");
}

// ---------------------------------------------------------------------------
// Destructive operations, each on a freshly restored library

// The root's single reply and everything below it: all nodes but the root.
void bm_delete_below_root(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        restore(*f->state);
        set_line({1, 2});
        double seconds = 0;
        // Only the root's own 13-byte comment may remain in use.
        if (!with_keys("yy", delete_move, &seconds) || lib_used != 1 || info_next - 1 - info_holes != 13) {
            state.SkipWithError("delete did not free the sub-tree");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["nodes_freed"] = f->nodes - 1;
}

// A hole at the very start and every run behind it, none of the holes big
// enough: every one of the 999 remaining runs is moved down.
void bm_compact_worst(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    for (auto _ : state) {
        restore(*f->state);
        release_comment(1, 1);
        std::uint16_t hole_end = info_next;
        std::uint16_t result = 1;
        state.SetIterationTime(seconds_of([&] { result = compact_info_area(COMMENT_MAX); }));
        if (result != 0 || info_next != hole_end - 13 || info_holes != 0) {
            state.SkipWithError("compaction did not close the hole");
            break;
        }
    }
}

std::uint8_t area_copy[INFO_SIZE + 1];

void bm_raw_memmove(benchmark::State& state) {
    if (open_fixture(state) == nullptr) return;
    std::memcpy(area_copy, info_area, sizeof area_copy);
    for (auto _ : state) {
        state.SetIterationTime(seconds_of([] { std::memmove(area_copy + 1, area_copy + 14, INFO_SIZE - 13); }));
        benchmark::ClobberMemory();
    }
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

// A screen in step with the library: grid on a cleared screen, every point
// empty in board_shadow, then one refresh at the node with the most replies.
void screen_at_busy_node(const fixture& f, int cursor_column, int cursor_row) {
    screen_clear();
    std::memset(board, '.', sizeof board);
    std::memset(board_shadow, '.', sizeof board_shadow);
    cursor_x = cursor_drawn_x = static_cast<std::uint16_t>(cursor_column);
    cursor_y = cursor_drawn_y = static_cast<std::uint16_t>(cursor_row);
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

void bm_refresh_cursor(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    screen_at_busy_node(*f, 3, 12);
    cursor_x = 4;
    paint_count count = count_paints([] { draw_board(); });
    report_paints(state, count);
    state.counters["markers"] = markers_on_board();
    state.counters["stray_cells"] = stray_cells(count, 3, 12);
    for (auto _ : state) {
        cursor_x = cursor_x == 3 ? 4 : 3;
        state.SetIterationTime(seconds_of([] { draw_board(); }));
    }
}

// Forward one known reply and back again, the cursor on that reply's point
// as after playing it.
void bm_refresh_move(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    std::vector<std::uint16_t> longer = f->busy_line;
    std::uint16_t reply = lib_pool[longer.back()].child;
    longer.push_back(reply);
    int column = lib_pool[reply].pos % 16;
    int row = lib_pool[reply].pos / 16 + 1;
    screen_at_busy_node(*f, column, row);
    set_line(longer);
    paint_count count = count_paints([] { draw_board(); });
    report_paints(state, count);
    bool forward = false;
    for (auto _ : state) {
        set_line(forward ? longer : f->busy_line);
        forward = !forward;
        state.SetIterationTime(seconds_of([] { draw_board(); }));
    }
}

void full_redraw() {
    draw_grid();
    for (int row = 1; row <= 15; ++row)
        for (int column = 1; column <= 15; ++column) draw_point(column, row, board[column + 16 * (row - 1)]);
    draw_cursor(cursor_x, cursor_y, 1);
}

void bm_full_redraw(benchmark::State& state) {
    fixture* f = open_fixture(state);
    if (f == nullptr) return;
    screen_at_busy_node(*f, 3, 12);
    paint_count count = count_paints(full_redraw);
    report_paints(state, count);
    for (auto _ : state) state.SetIterationTime(seconds_of(full_redraw));
}

// ---------------------------------------------------------------------------
// Collecting the results for the summary

struct result {
    double micros = 0;
    bool failed = false;
    std::map<std::string, double> counters;
};

std::map<std::string, std::map<int, result>> results;   // name -> size -> result

double to_micros(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return value / 1000.0;
    case benchmark::kMicrosecond: return value;
    case benchmark::kMillisecond: return value * 1000.0;
    default: return value * 1e6;
    }
}

// The console table as usual (without colour, so it reads well in a log),
// with every figure kept for the summary.
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    collecting_reporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            std::string name = run.run_name.function_name;
            int size = std::atoi(run.run_name.args.c_str());
            result& r = results[name][size];
            r.failed = run.error_occurred;
            r.micros = to_micros(run.GetAdjustedRealTime(), run.time_unit);
            for (const auto& [key, counter] : run.counters) r.counters[key] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// ---------------------------------------------------------------------------
// The summary: markdown tables of the figures and the goals

bool was_run(const std::string& name, int size) {
    auto by_name = results.find(name);
    return by_name != results.end() && by_name->second.count(size) != 0;
}

// The result of a run that did its work, else nullptr.
const result* find_result(const std::string& name, int size) {
    auto by_name = results.find(name);
    if (by_name == results.end()) return nullptr;
    auto by_size = by_name->second.find(size);
    if (by_size == by_name->second.end() || by_size->second.failed) return nullptr;
    return &by_size->second;
}

std::string micros_text(double micros) {
    char text[32];
    if (micros >= 10000) std::snprintf(text, sizeof text, "%.1f ms", micros / 1000.0);
    else if (micros >= 10) std::snprintf(text, sizeof text, "%.0f us", micros);
    else std::snprintf(text, sizeof text, "%.2f us", micros);
    return text;
}

struct pairing {
    const char* operation;
    const char* baseline;   // nullptr: none
    double goal;            // largest ratio to the baseline, 0: no goal
};

const pairing PAIRINGS[] = {
    {"load", "raw_fread", 10},
    {"load", "load_memory", 0},
    {"save_memory", "raw_fwrite", 10},
    {"save_fsync", "raw_fwrite", 10},
    {"save_fsync", "stream_commit", 0},
    {"merge_full", nullptr, 0},
    {"subtree_count", nullptr, 0},
    {"search_no_match", nullptr, 0},
    {"find_mark_none", nullptr, 0},
    {"delete_below_root", nullptr, 0},
    {"compact_worst", "raw_memmove", 0},
    {"refresh_cursor", "full_redraw", 0},
    {"refresh_move", "full_redraw", 0},
};

int goals_over = 0;

const char* verdict(bool ok) {
    if (!ok) ++goals_over;
    return ok ? "ok" : "OVER";
}

void print_baseline_table() {
    std::printf("\n| operation | nodes | time | baseline | baseline time | ratio | goal |\n");
    std::printf("|---|---:|---:|---|---:|---:|---|\n");
    for (const pairing& p : PAIRINGS) {
        for (int size : SIZES) {
            if (!was_run(p.operation, size)) continue;
            const result* op = find_result(p.operation, size);
            if (op == nullptr) {
                std::printf("| %s | %d | failed | | | | |\n", p.operation, size);
                continue;
            }
            const result* base = p.baseline != nullptr ? find_result(p.baseline, size) : nullptr;
            if (p.baseline == nullptr || base == nullptr) {
                const char* missing = p.baseline == nullptr ? "-" : was_run(p.baseline, size) ? "failed" : "not run";
                std::printf("| %s | %d | %s | %s | | | |\n", p.operation, size, micros_text(op->micros).c_str(), missing);
                continue;
            }
            double ratio = op->micros / base->micros;
            std::string goal = "-";
            if (p.goal > 0) {
                char text[40];
                std::snprintf(text, sizeof text, "<= %.0f: %s", p.goal, verdict(ratio <= p.goal));
                goal = text;
            }
            std::printf("| %s | %d | %s | %s | %s | %.2f | %s |\n", p.operation, size, micros_text(op->micros).c_str(),
                        p.baseline, micros_text(base->micros).c_str(), ratio, goal.c_str());
        }
    }
}

bool is_baseline(const std::string& name) {
    for (const pairing& p : PAIRINGS)
        if (p.baseline != nullptr && name == p.baseline) return true;
    return false;
}

void print_growth_table() {
    std::printf("\n| operation | 1000 nodes | 8000 nodes | 8000 / 1000 | goal <= 12 |\n");
    std::printf("|---|---:|---:|---:|---|\n");
    for (const auto& [name, by_size] : results) {
        if (is_baseline(name) || !was_run(name, 1000) || !was_run(name, 8000)) continue;
        const result* small = find_result(name, 1000);
        const result* large = find_result(name, 8000);
        if (small == nullptr || large == nullptr) {
            std::printf("| %s | | | failed | %s |\n", name.c_str(), verdict(false));
            continue;
        }
        double ratio = large->micros / small->micros;
        std::printf("| %s | %s | %s | %.2f | %s |\n", name.c_str(), micros_text(small->micros).c_str(),
                    micros_text(large->micros).c_str(), ratio, verdict(ratio <= 12));
    }
}

void print_paint_table() {
    std::printf("\n| refresh | nodes | pixels written | pixels changed | cells written | cells changed | markers | stray cells | goal |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
    for (const char* name : {"refresh_cursor", "refresh_move", "full_redraw"}) {
        for (int size : SIZES) {
            const result* r = find_result(name, size);
            if (r == nullptr) continue;
            auto value = [&](const char* key) {
                auto it = r->counters.find(key);
                return it == r->counters.end() ? -1 : static_cast<int>(it->second);
            };
            std::string goal = "-";
            if (std::strcmp(name, "refresh_cursor") == 0)
                goal = std::string("only cursor cells and markers: ") + verdict(value("stray_cells") == 0);
            std::printf("| %s | %d | %d | %d | %d | %d | %s | %s | %s |\n", name, size, value("px_written"),
                        value("px_changed"), value("cells_written"), value("cells_changed"),
                        value("markers") < 0 ? "" : std::to_string(value("markers")).c_str(),
                        value("stray_cells") < 0 ? "" : std::to_string(value("stray_cells")).c_str(), goal.c_str());
        }
    }
}

int failed_runs() {
    int failed = 0;
    for (const auto& [name, by_size] : results)
        for (const auto& [size, r] : by_size) failed += r.failed;
    return failed;
}

void print_summary() {
    print_baseline_table();
    print_growth_table();
    print_paint_table();
    std::printf("\n%s\n", goals_over == 0 ? "Goals: every one measured is met." : "Goals: some are OVER (see above).");
    int failed = failed_runs();
    if (failed != 0) std::printf("%d benchmark runs FAILED their own checks.\n", failed);
}

// ---------------------------------------------------------------------------
// Registration

void sized(benchmark::internal::Benchmark* b) {
    for (int size : SIZES) b->Arg(size);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

#define TOVREK_BENCH(name) BENCHMARK(bm_##name)->Name(#name)->Apply(sized)

TOVREK_BENCH(load);
TOVREK_BENCH(load_memory);
TOVREK_BENCH(raw_fread);
TOVREK_BENCH(save_memory);
TOVREK_BENCH(save_fsync);
TOVREK_BENCH(raw_fwrite);
TOVREK_BENCH(stream_commit);
TOVREK_BENCH(merge_full);
TOVREK_BENCH(subtree_count);
TOVREK_BENCH(search_no_match);
TOVREK_BENCH(find_mark_none);
TOVREK_BENCH(delete_below_root);
TOVREK_BENCH(compact_worst);
TOVREK_BENCH(raw_memmove);
TOVREK_BENCH(refresh_cursor);
TOVREK_BENCH(refresh_move);
TOVREK_BENCH(full_redraw);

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
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_summary();
    // Goals are reported, not enforced; only a benchmark whose operation did
    // not do its work makes the run fail.
    return failed_runs() == 0 ? 0 : 1;
}
