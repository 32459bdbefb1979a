// Benchmarks of the library operations on every shape of library (see
// tests/support/library_shapes.h) at 10^4, 10^5, 10^6 and 10^7 nodes. Where an
// operation has a floor, every iteration times the operation and then the
// floor on the same input, so the two are interleaved and the ratio of their
// medians is not thrown by a busy machine. The floors (floor_library.cpp)
// are the smallest correct programs doing the same work, and each is checked
// first to leave what the operation leaves. A summary of the goals follows:
// - load, save (with its sync) and merge grow linearly: t(10^7) / t(10^6)
//   <= 11 on every shape;
// - load and merge within 1.2 times the minimal parser into the same
//   arenas, at every size and shape;
// - the save to memory within 1.5 times a serializer of the same bytes into
//   one buffer; the save with its sync within 1.5 times that serializer and
//   a raw write + fsync + rename + directory fsync of its bytes;
// - compaction within 3 times one pass over the pool plus a memmove of the
//   area;
// - a key that moves on the tree (the command loop's whole step: refresh,
//   status rows and the command) within one frame, 16.7 ms, at 10^7 nodes;
// - memory: at most 24 bytes per node beyond the comment bytes, measured as
//   the resident size of tovrek-lib merge on the 10^7-node files;
// - a refresh after a cursor move repaints only the cursor cells and the
//   reply markers.
// Then the README's performance table, between its markers.
//
// Every benchmark times itself around the operation only (manual time), so
// restoring the library before an iteration is never measured. The
// benchmarks run size by size and shape by shape, so one library is held at
// a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "bench_report.h"
#include "bench_timing.h"
#include "state/state.h"
#include "app/file_commands.h"
#include "app/startup.h"
#include "app/tree_commands.h"
#include "files/names.h"
#include "comments/marks.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "floor_library.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "library_check.h"
#include "library_shapes.h"
#include "platform/graphics.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "screen/pane.h"
#include "screen/panel.h"
#include "screen/rows.h"
#include "screen/screen.h"
#include "screen/status.h"

namespace fs = std::filesystem;

namespace {

constexpr int SIZES[] = {10000, 100000, 1000000, 10000000};
constexpr int SMALLEST = SIZES[0];
constexpr int LARGEST = SIZES[3];
constexpr int LARGE = SIZES[2];
constexpr char NO_MATCH_KEYS[] = "zq{ENTER}";   // comments hold only a..p and spaces

constexpr double GROWTH_GOAL = 11;
constexpr double FRAME_US = 16667;
constexpr double BYTES_PER_NODE_GOAL = 24;

// ---------------------------------------------------------------------------
// Timing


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
// from the same library without rebuilding it, and so two reads can be
// compared.

struct library_state {
    std::vector<lib_node> pool;      // nodes 0..lib_top
    std::vector<std::uint8_t> info;  // offsets 0..info_next-1
    std::uint32_t lib_size, lib_top, free_head, lib_used;
    std::uint32_t info_size, info_next, info_holes, info_free;
};

void capture(library_state& s) {
    s.pool.assign(lib_pool, lib_pool + lib_top + 1);
    s.info.assign(info_area, info_area + info_next);
    s.lib_size = lib_size;
    s.lib_top = lib_top;
    s.free_head = free_head;
    s.lib_used = lib_used;
    s.info_size = info_size;
    s.info_next = info_next;
    s.info_holes = info_holes;
    s.info_free = info_free;
}

void restore(const library_state& s) {
    arena_grow(s.lib_size, s.info_size);
    lib_size = s.lib_size;
    info_size = s.info_size;
    std::memcpy(lib_pool, s.pool.data(), s.pool.size() * sizeof(lib_node));
    std::memcpy(info_area, s.info.data(), s.info.size());
    lib_top = s.lib_top;
    free_head = s.free_head;
    lib_used = s.lib_used;
    info_next = s.info_next;
    info_holes = s.info_holes;
    info_free = s.info_free;
    stand_at_root();
    modified = 0;
    update_mode = 0;
    var_node = 0;
}

// "" when the two are the same library: the tree node by node (every field,
// the Var counts among them), the counters and the comment area.
std::string state_difference(const library_state& a, const library_state& b) {
    const char* names[] = {"lib_size", "lib_top", "free_head", "lib_used", "info_size", "info_next", "info_holes", "info_free"};
    std::uint32_t va[] = {a.lib_size, a.lib_top, a.free_head, a.lib_used, a.info_size, a.info_next, a.info_holes, a.info_free};
    std::uint32_t vb[] = {b.lib_size, b.lib_top, b.free_head, b.lib_used, b.info_size, b.info_next, b.info_holes, b.info_free};
    for (int k = 0; k < 8; ++k)
        if (va[k] != vb[k]) return std::string(names[k]) + " " + std::to_string(va[k]) + " against " + std::to_string(vb[k]);
    for (std::size_t n = 1; n < a.pool.size(); ++n) {
        const lib_node& x = a.pool[n];
        const lib_node& y = b.pool[n];
        if (x.pos != y.pos || x.flags != y.flags || x.child != y.child || x.sibling != y.sibling || x.info != y.info ||
            x.below != y.below)
            return "node " + std::to_string(n) + " differs";
    }
    if (a.info != b.info) return "comment areas differ";
    return "";
}

// ---------------------------------------------------------------------------
// Fixtures: one library of each shape and size, with its file. Only the one
// in use is kept.

struct fixture {
    int shape = 0;
    int nodes = 0;
    char name[NAME_SIZE] = {};        // e.g. L310000.DAT (shape 3, 10^4 nodes), read by load and merge
    char path[NAME_SIZE] = {};
    char save_name[NAME_SIZE] = {};   // S310000.DAT, written by the save
    char save_dat[NAME_SIZE] = {};
    char save_bak[NAME_SIZE] = {};
    std::string raw_path;             // the raw write's file beside it
    std::vector<std::uint8_t> bytes;  // the library file
    std::vector<std::uint32_t> busy_line;   // root .. the node with the most replies
    std::uint32_t marks = 0;          // marked nodes
    std::uint32_t root_comment = 0;   // length of the root's comment, the first run of the area
    double build_seconds = 0;
    library_state state;
    std::string fault;                // empty when the fixture is sound
};

std::unique_ptr<fixture> current;
std::vector<std::uint8_t> out_buffer;     // the saves to memory
std::vector<std::uint8_t> floor_buffer;   // the serializer's
std::map<std::pair<int, int>, std::string> library_files;   // (shape, nodes) -> path, for the memory figures
std::map<std::pair<int, int>, std::uint32_t> comment_bytes;   // (shape, nodes) -> bytes of comments

std::string file_label(const char* prefix, const fixture& f) {
    return std::string(prefix) + std::to_string(f.shape) + std::to_string(f.nodes);
}

// Room for any save of the open library: every record, its comment and pad.
std::size_t save_capacity() { return 2 * std::size_t{lib_used} + 2 * std::size_t{info_next} + 16; }

lf_file* save_stream = nullptr;   // the stream of the last save_to_memory

std::size_t save_to_memory() {
    stand_at_root();
    save_stream = lf_open_write_memory(out_buffer.data(), out_buffer.size());
    write_tree(save_stream, 1);
    if (!lf_commit(save_stream)) return 0;
    return lf_memory_size(save_stream);
}

void build_fixture(fixture& f) {
    double seconds = micros_of([&] {
        f.fault = build_shape(f.shape, f.nodes, 0x9e3779b9u ^ static_cast<std::uint32_t>(f.nodes));
    }) / 1e6;
    f.build_seconds = seconds;
    if (!f.fault.empty()) return;
    out_buffer.assign(save_capacity(), 0);
    floor_buffer.assign(save_capacity(), 0);
    std::size_t size = save_to_memory();
    f.bytes.assign(out_buffer.begin(), out_buffer.begin() + static_cast<std::ptrdiff_t>(size));
    // The library as its file gives it: the nodes in the order a load lays
    // them out, as a user's library is when it is opened.
    lib_reset();
    lf_file* reading = lf_open_read_memory(f.bytes.data(), f.bytes.size());
    read_library_stream(reading);
    if (last_read.added != static_cast<std::uint32_t>(f.nodes)) {
        f.fault = "the library's file does not load whole";
        return;
    }
    modified = 0;
    f.busy_line = line_to_busiest();
    stand_at_root();
    f.marks = static_cast<std::uint32_t>(count_marks(0) - (is_marked(1) ? 1 : 0));   // below the root
    load_comment(1, 0);
    f.root_comment = comment_len;
    capture(f.state);

    std::snprintf(f.name, sizeof f.name, "%s", file_label("L", f).c_str());
    std::snprintf(f.save_name, sizeof f.save_name, "%s", file_label("S", f).c_str());
    char bak[NAME_SIZE];
    if (!make_file_names(f.name, f.path, bak) || !make_file_names(f.save_name, f.save_dat, f.save_bak)) {
        f.fault = "file names refused";
        return;
    }
    f.raw_path = (work_dir / (file_label("R", f) + ".DAT")).string();
    if (size == 0 || !write_whole_file(f.path, f.bytes)) f.fault = "library file not written";
    else library_files[{f.shape, f.nodes}] = f.path;
    comment_bytes[{f.shape, f.nodes}] = f.state.info_next - 1 - f.state.info_holes;
}

// The library of this shape and size, open and standing at the root.
fixture* open_fixture(benchmark::State& state, int shape, int nodes) {
    if (current == nullptr || current->shape != shape || current->nodes != nodes) {
        current.reset();
        current = std::make_unique<fixture>();
        current->shape = shape;
        current->nodes = nodes;
        build_fixture(*current);
    }
    fixture& f = *current;
    if (!f.fault.empty()) {
        state.SkipWithError(f.fault.c_str());
        return nullptr;
    }
    restore(f.state);
    state.counters["build_s"] = f.build_seconds;
    return &f;
}

// ---------------------------------------------------------------------------
// Raw baselines of the disk

// The save's floor: the serializer's bytes, then the durable replacement of
// a file done by hand: a new file written, synced and renamed over the old
// one, then the directory synced.
bool raw_write_sync(const fixture& f) {
    std::size_t size = floor_serialize(floor_buffer.data());
    std::string temp = f.raw_path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, floor_buffer.data(), size) == static_cast<ssize_t>(size);
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), f.raw_path.c_str()) == 0;
    int dir = open(work_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    ok = fsync(dir) == 0 && ok;
    close(dir);
    return ok;
}

// ---------------------------------------------------------------------------
// The timing loop: the operation (after its untimed set-up), then its
// floor (after the same set-up); medians go to the counters.

struct timed {
    std::function<void()> setup;       // untimed, before every operation and floor
    std::function<void()> operation;
    std::function<void()> floor;       // empty: none
    std::function<bool()> check;       // after every operation: did it do its work?
    const char* fault;                 // reported when check fails
};

void run_timed(benchmark::State& state, const timed& t) {
    std::vector<double> op_times;
    std::vector<double> floor_times;
    for (auto _ : state) {
        if (t.setup) t.setup();
        double op = micros_of(t.operation);
        if (t.check && !t.check()) {
            state.SkipWithError(t.fault);
            return;
        }
        state.SetIterationTime(op / 1e6);
        op_times.push_back(op);
        if (!t.floor) continue;
        if (t.setup) t.setup();
        floor_times.push_back(micros_of(t.floor));
    }
    state.counters["median_us"] = median(op_times);
    state.counters["min_us"] = op_times.empty() ? 0 : *std::min_element(op_times.begin(), op_times.end());
    state.counters["max_us"] = op_times.empty() ? 0 : *std::max_element(op_times.begin(), op_times.end());
    if (!floor_times.empty()) {
        state.counters["floor_us"] = median(floor_times);
        state.counters["floor_min_us"] = *std::min_element(floor_times.begin(), floor_times.end());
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

// The floor's own result against the operation's, once before the timing:
// what setup + operation leaves against what setup + floor leaves.
bool floor_leaves_the_same(benchmark::State& state, const std::function<void()>& setup,
                           const std::function<void()>& operation, const std::function<void()>& floor) {
    library_state by_operation;
    library_state by_floor;
    setup();
    operation();
    capture(by_operation);
    setup();
    floor();
    capture(by_floor);
    std::string difference = state_difference(by_operation, by_floor);
    if (difference.empty()) return true;
    static std::string fault;
    fault = "the floor leaves another library: " + difference;
    state.SkipWithError(fault.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Load, merge and save

std::uint32_t floor_added = 0;

void bm_load(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    auto setup = [] { lib_reset(); };
    auto operation = [f] { read_library_file_shown(f->name, f->path); };
    auto floor = [f] { floor_read_file(f->path, &floor_added); };
    if (!floor_leaves_the_same(state, setup, operation, floor)) return;
    run_timed(state, {setup, operation, floor,
                      [f] { return last_read.records_read == static_cast<std::uint32_t>(f->nodes) && last_read.added == last_read.records_read &&
                                   last_read.read_damage == 0 && lib_used == static_cast<std::uint32_t>(f->nodes); },
                      "load did not read the whole library"});
    state.counters["file_bytes"] = static_cast<double>(f->bytes.size());
}

// The reader alone: the same bytes from a memory stream.
void bm_load_memory(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    auto setup = [] { lib_reset(); };
    auto operation = [f] {
        lf_file* reading = lf_open_read_memory(f->bytes.data(), f->bytes.size());
        read_library_stream(reading);
    };
    auto floor = [f] { floor_read_memory(f->bytes.data(), f->bytes.size(), &floor_added); };
    if (!floor_leaves_the_same(state, setup, operation, floor)) return;
    run_timed(state, {setup, operation, floor,
                      [f] { return last_read.added == static_cast<std::uint32_t>(f->nodes) && lib_used == static_cast<std::uint32_t>(f->nodes); },
                      "load did not read the whole library"});
}

// The library's own file merged into it: every record is looked up and
// followed, nothing is added.
void bm_merge_full(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    auto setup = [] { stand_at_root(); };
    auto operation = [f] { read_library_file_shown(f->name, f->path); };
    auto floor = [f] { floor_read_file(f->path, &floor_added); };
    if (!floor_leaves_the_same(state, setup, operation, floor)) return;
    run_timed(state, {setup, operation, floor,
                      [f] { return last_read.records_read == static_cast<std::uint32_t>(f->nodes) && last_read.added == 0 &&
                                   lib_used == static_cast<std::uint32_t>(f->nodes) && modified == 0; },
                      "merge did not follow every record"});
}

// Half of the library merged into the other half: the file is the whole
// library, the pool holds the replies of the root's first half only, so
// half the records are followed and the rest added below them.
void bm_merge_half(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    // The library's first half: a load of the file cut after half its records.
    static library_state half;
    std::size_t cut = 0;
    {
        std::uint32_t records = 0;
        std::size_t at = 0;
        while (at + 2 <= f->bytes.size() && records < static_cast<std::uint32_t>(f->nodes) / 2) {
            std::uint8_t flags = f->bytes[at + 1];
            at += 2;
            ++records;
            if (flags & FLAG_COMMENT) {
                std::size_t len = 1;
                while (!(f->bytes[at + len - 1] & 0x80)) ++len;
                at += len + (len & 1);
            }
        }
        cut = at;
    }
    lib_reset();
    lf_file* reading = lf_open_read_memory(f->bytes.data(), cut);
    read_library_stream(reading);
    stand_at_root();
    modified = 0;
    capture(half);
    auto setup = [] { restore(half); };
    auto operation = [f] { read_library_file_shown(f->name, f->path); };
    auto floor = [f] { floor_read_file(f->path, &floor_added); };
    if (!floor_leaves_the_same(state, setup, operation, floor)) return;
    std::uint32_t before = half.lib_used;
    run_timed(state, {setup, operation, floor,
                      [f, before] { return last_read.records_read == static_cast<std::uint32_t>(f->nodes) && last_read.added == last_read.records_read - before &&
                                           lib_used == static_cast<std::uint32_t>(f->nodes); },
                      "merge did not add the second half"});
    std::vector<lib_node>().swap(half.pool);
    std::vector<std::uint8_t>().swap(half.info);
}

// The save command itself: backup check, atomic replace, fsync of the file
// and of its directory, rename.
void bm_save_fsync(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::snprintf(file_name, sizeof file_name, "%s", f->save_name);
    std::snprintf(dat_path, sizeof dat_path, "%s", f->save_dat);
    std::snprintf(bak_path, sizeof bak_path, "%s", f->save_bak);
    remember_library_file();
    bool raw_ok = true;
    run_timed(state, {[] { modified = 1; }, [] { save_library(); }, [f, &raw_ok] { raw_ok = raw_write_sync(*f) && raw_ok; },
                      [f] {
                          std::error_code ec;
                          return modified == 0 && fs::file_size(f->save_dat, ec) == f->bytes.size();
                      },
                      "save did not write the library"});
    if (!raw_ok) state.SkipWithError("raw write failed");
    std::error_code ec;
    fs::remove(f->save_dat, ec);
    fs::remove(f->raw_path, ec);
}

// The writer without the disk: the same walk and byte stream into memory,
// against the serializer of the same bytes.
void bm_save_memory(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::size_t floor_size = floor_serialize(floor_buffer.data());
    if (floor_size != f->bytes.size() || std::memcmp(floor_buffer.data(), f->bytes.data(), floor_size) != 0) {
        state.SkipWithError("the serializer writes other bytes");
        return;
    }
    run_timed(state, {nullptr, [] { save_to_memory(); },
                      [] { benchmark::DoNotOptimize(floor_serialize(floor_buffer.data())); },
                      [f] { return lf_memory_size(save_stream) == f->bytes.size() &&
                                   std::memcmp(out_buffer.data(), f->bytes.data(), f->bytes.size()) == 0; },
                      "memory save differs from the library file"});
}

// ---------------------------------------------------------------------------
// Walks over the whole library

void bm_search_no_match(benchmark::State& state, int shape, int nodes) {
    if (open_fixture(state, shape, nodes) == nullptr) return;
    bool ok = true;
    run_timed(state, {[] { stand_at_root(); }, [&ok] { ok = with_keys(NO_MATCH_KEYS, search_command); }, nullptr,
                      [&ok] { return ok && move_count == 1; }, "search stopped early"});
}

// Every mark below the root is shown in turn, the user going on each time.
void bm_find_mark(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::string keys(f->marks, 'y');
    bool ok = true;
    run_timed(state, {[] { stand_at_root(); }, [&] { ok = with_keys(keys, find_mark_command); }, nullptr,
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
    run_timed(state, {[f] { restore(f->state); },
                      [&ok] {
                          while (lib_pool[1].child != 0 && ok) {
                              move_count = 2;
                              move_path[2] = lib_pool[1].child;
                              the_index = move_path[2];
                              ok = with_keys(lib_pool[the_index].child != 0 ? "yy" : "", delete_command);
                          }
                      },
                      nullptr,
                      [f, &ok] { return ok && lib_used == 1 && info_next - 1 - info_holes == f->root_comment; },
                      "delete did not free every node below the root"});
}

std::vector<std::uint8_t> area_copy;

// The root's comment, the first run of the area, given back, and compaction
// asked for one byte more than that hole: every other run is moved down.
void bm_compact_worst(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    std::uint32_t hole = f->root_comment;
    std::uint32_t hole_end = 0;
    std::uint32_t result = 1;
    area_copy.assign(info_area, info_area + info_next + 8);
    run_timed(state, {[&] {
                          restore(f->state);
                          release_comment(1, 1);
                          hole_end = info_next;
                      },
                      [&] { result = compact_info_area(static_cast<std::uint32_t>(hole + 1)); },
                      [hole] { benchmark::DoNotOptimize(floor_compact(area_copy.data(), hole)); },
                      [&] { return result == 0 && info_next == hole_end - hole && info_holes == 0; },
                      "compaction did not close the hole"});
    std::vector<std::uint8_t>().swap(area_copy);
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
            if (!cursor && board[square_at(column, row)] != '#') ++stray;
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
        for (int column = 1; column <= 15; ++column) draw_point(column, row, board[square_at(column, row)]);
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
    screen_at_busy_node(*f, square_column(lib_pool[reply].pos), square_row(lib_pool[reply].pos));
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

// ---------------------------------------------------------------------------
// Keys that move on the tree: the command loop's whole step (the refresh of
// the board and the status rows, the key, the command) on the test backend.

// A round of keys that moves all over the tree and comes back: down the
// forced line, replies in turn, back to the branch, back to the mark, a
// stone placed on the cursor's point, the cursor moved.
const char* const TREE_KEYS[] = {"D", "N", "N", "B", "D", "U", "G", "{RIGHT}", " ", "B", "{LEFT}", "B", "N", "U", "{DOWN}", "{UP}"};
constexpr std::size_t TREE_KEY_COUNT = sizeof TREE_KEYS / sizeof TREE_KEYS[0];

void bm_keys(benchmark::State& state, int shape, int nodes) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    set_line(f->busy_line);
    std::size_t k = 0;
    bool ok = true;
    run_timed(state, {[&k] { test_keys(TREE_KEYS[k++ % TREE_KEY_COUNT]); },
                      [&ok] {
                          try {
                              ok = command_step() == 0 && test_keys_left() == 0;
                          } catch (const test_keys_exhausted&) {
                              ok = false;
                          }
                      },
                      nullptr, [&ok] { return ok; }, "a key did not do its work"});
}

// What the refresh after a key costs, the key's command run untimed before
// it: the status rows as the command loop writes them, and the pane beneath
// the screen (which the command loop draws after them), as it is brought up
// to date and drawn whole (after F2).
void refresh_after_keys(benchmark::State& state, int shape, int nodes, void (*refresh)(), int whole) {
    fixture* f = open_fixture(state, shape, nodes);
    if (f == nullptr) return;
    set_line(f->busy_line);
    pane_show(1);
    draw_pane();
    std::size_t k = 0;
    bool ok = true;
    run_timed(state, {[&] {
                          ok = with_keys(TREE_KEYS[k++ % TREE_KEY_COUNT], [] { run_command(read_command()); });
                          if (whole) pane_show(1);
                      },
                      refresh, nullptr, [&ok] { return ok && gfx_surround_shown == 1; }, "a key did not do its work"});
    pane_show(0);
}

void bm_status_rows(benchmark::State& state, int shape, int nodes) { refresh_after_keys(state, shape, nodes, show_status_rows, 0); }
void bm_pane(benchmark::State& state, int shape, int nodes) { refresh_after_keys(state, shape, nodes, draw_pane, 0); }
void bm_pane_whole(benchmark::State& state, int shape, int nodes) { refresh_after_keys(state, shape, nodes, draw_pane, 1); }

// What every key cost before the counts were kept: the Var row walked the
// whole sub-tree of the current node, here the root.
void bm_var_walk_before(benchmark::State& state, int shape, int nodes) {
    if (open_fixture(state, shape, nodes) == nullptr) return;
    std::uint32_t count = 0;
    run_timed(state, {nullptr,
                      [&count] {
                          count = 0;
                          int depth = 0;
                          for (std::uint32_t cur = lib_pool[the_index].child; cur != 0; cur = preorder_next(cur, &depth)) ++count;
                      },
                      nullptr, [&count] { return count == subtree_count(); }, "the walk counted another number"});
}

// ---------------------------------------------------------------------------
// The operations, their floors and goals

typedef void (*bench_fn)(benchmark::State&, int, int);

constexpr int ALL_SIZES = 0;
constexpr int SMALLEST_ONLY = 1;

struct operation {
    const char* name;
    bench_fn fn;
    const char* floor;       // what the floor is, nullptr: none
    double goal;             // largest ratio to the floor, 0: none
    int linear;              // 1: t(10^7) / t(10^6) is a goal
    int needs_comments;      // run only on shapes with comments
    int sizes;               // ALL_SIZES or SMALLEST_ONLY
    const char* readme;      // its row in the README table
};

const operation OPERATIONS[] = {
    {"load", bm_load, "minimal parser", 1.2, 1, 0, ALL_SIZES, "load"},
    {"load_memory", bm_load_memory, "minimal parser", 1.2, 1, 0, ALL_SIZES, "load from memory (the reader alone)"},
    {"merge_full", bm_merge_full, "minimal parser", 1.2, 1, 0, ALL_SIZES, "merge of the library's own file"},
    {"merge_half", bm_merge_half, "minimal parser", 1.2, 1, 0, ALL_SIZES, "merge adding the second half"},
    {"save_fsync", bm_save_fsync, "serializer + write + fsync + rename + dir fsync", 1.5, 1, 0, ALL_SIZES, "save to disk"},
    {"save_memory", bm_save_memory, "serializer", 1.5, 1, 0, ALL_SIZES, "save to memory (the writer alone)"},
    {"search_no_match", bm_search_no_match, nullptr, 0, 1, 0, ALL_SIZES, "comment search without a hit"},
    {"find_mark", bm_find_mark, nullptr, 0, 1, 0, ALL_SIZES, "find-mark through every mark"},
    {"delete_below_root", bm_delete_below_root, nullptr, 0, 1, 0, ALL_SIZES, "delete everything below the root"},
    {"compact_worst", bm_compact_worst, "pool pass + memmove", 3, 1, 1, ALL_SIZES, "compaction, every run moved"},
    {"keys", bm_keys, nullptr, 0, 0, 0, ALL_SIZES, "a key on the tree (slowest of its round)"},
    {"var_walk_before", bm_var_walk_before, nullptr, 0, 0, 0, ALL_SIZES, "before: the Var row's walk at the root"},
    {"refresh_cursor", bm_refresh_cursor, "full redraw", 0, 0, 0, SMALLEST_ONLY, "board refresh after a cursor move"},
    {"refresh_move", bm_refresh_move, "full redraw", 0, 0, 0, SMALLEST_ONLY, "board refresh after a move"},
    {"status_rows", bm_status_rows, nullptr, 0, 0, 0, ALL_SIZES, "the status rows after a key"},
    {"pane", bm_pane, nullptr, 0, 0, 0, ALL_SIZES, "the pane after a key"},
    {"pane_whole", bm_pane_whole, nullptr, 0, 0, 0, ALL_SIZES, "the pane drawn whole (after F2)"},
};

const operation& operation_named(const char* name) {
    for (const operation& op : OPERATIONS)
        if (std::strcmp(op.name, name) == 0) return op;
    return OPERATIONS[0];
}

bool has_comments(int shape) { return shape == SHAPE_FULL_COMMENTS || shape == SHAPE_SIZED_COMMENTS; }

bool runs_on(const operation& op, int shape, int nodes) {
    if (op.needs_comments && !has_comments(shape)) return false;
    return op.sizes == ALL_SIZES || nodes == SMALLEST;
}

std::string bench_name(const operation& op, int shape, int nodes) {
    return std::string(op.name) + "/" + shape_name(shape) + "/" + std::to_string(nodes);
}

// ---------------------------------------------------------------------------
// Collecting the results for the summary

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

std::string size_text(int nodes) {
    int power = 0;
    for (int n = nodes; n >= 10 && n % 10 == 0; n /= 10) ++power;
    return "10^" + std::to_string(power);
}

void print_floor_table() {
    std::printf("\n| operation | shape | nodes | median | floor | floor median | ratio | goal |\n");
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
                double base = r->value("floor_us");
                if (op.floor == nullptr || base <= 0) {
                    std::printf("| %s | %s | %d | %s | - | | | |\n", op.name, shape_name(shape), nodes, micros_text(t).c_str());
                    continue;
                }
                double ratio = t / base;
                std::string goal = "-";
                if (op.goal > 0) {
                    char text[40];
                    std::snprintf(text, sizeof text, "<= %g: %s", op.goal, verdict(ratio <= op.goal));
                    goal = text;
                }
                std::printf("| %s | %s | %d | %s | %s | %s | %.2f | %s |\n", op.name, shape_name(shape), nodes,
                            micros_text(t).c_str(), op.floor, micros_text(base).c_str(), ratio, goal.c_str());
            }
        }
    }
}

// t(10^7) / t(10^6) of an operation (or of its floor) on a shape; -1 when
// either is missing.
double growth(const operation& op, int shape, const char* key = "median_us") {
    const result* small = find_result(op, shape, LARGE);
    const result* large = find_result(op, shape, LARGEST);
    if (small == nullptr || large == nullptr || small->value(key) <= 0) return -1;
    return large->value(key) / small->value(key);
}

void print_growth_table() {
    std::printf("\n| t(10^7) / t(10^6) |");
    for (int shape = 0; shape < SHAPE_COUNT; ++shape) std::printf(" %s |", shape_name(shape));
    std::printf(" goal <= %g |\n|---|", GROWTH_GOAL);
    for (int shape = 0; shape < SHAPE_COUNT; ++shape) std::printf("---:|");
    std::printf("---|\n");
    for (const operation& op : OPERATIONS) {
        if (op.sizes != ALL_SIZES) continue;
        std::printf("| %s |", op.name);
        bool ok = true;
        bool any = false;
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            if (!was_run(op, shape, LARGE) || !was_run(op, shape, LARGEST)) {
                std::printf(" |");
                continue;
            }
            any = true;
            double g = growth(op, shape);
            ok = ok && g >= 0 && g <= GROWTH_GOAL;
            if (g < 0) std::printf(" failed |");
            else std::printf(" %.2f |", g);
        }
        std::printf(" %s |\n", !any ? "" : op.linear ? verdict(ok) : "(no goal)");
        if (!any || op.floor == nullptr) continue;
        // The floor's own growth beside it: the caches' share of the growth.
        std::printf("| %s: its floor |", op.name);
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            double g = growth(op, shape, "floor_us");
            if (g < 0) std::printf(" |");
            else std::printf(" %.2f |", g);
        }
        std::printf(" |\n");
    }
}

// The slowest key of the round at each size, against one frame.
double slowest_key(int nodes) {
    double slowest = -1;
    for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
        const result* r = find_result(operation_named("keys"), shape, nodes);
        if (r != nullptr) slowest = std::max(slowest, r->value("max_us"));
    }
    return slowest;
}

void print_key_table() {
    std::printf("\n| keys on the tree | nodes | median (slowest shape) | slowest key | before: Var row walk at the root (slowest shape) | goal |\n");
    std::printf("|---|---:|---:|---:|---:|---|\n");
    for (int nodes : SIZES) {
        double med = -1;
        double walk = -1;
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            const result* r = find_result(operation_named("keys"), shape, nodes);
            if (r != nullptr) med = std::max(med, r->value("median_us"));
            const result* w = find_result(operation_named("var_walk_before"), shape, nodes);
            if (w != nullptr) walk = std::max(walk, w->value("median_us"));
        }
        double slowest = slowest_key(nodes);
        if (slowest < 0) continue;
        std::string goal = "-";
        if (nodes == LARGEST) goal = std::string("slowest <= 16.7 ms: ") + verdict(slowest <= FRAME_US);
        std::printf("| keys | %d | %s | %s | %s | %s |\n", nodes, micros_text(med).c_str(), micros_text(slowest).c_str(),
                    walk < 0 ? "-" : micros_text(walk).c_str(), goal.c_str());
    }
}

// The pane against the status rows, both after the same keys: the slowest
// shape's median at each size.
void print_pane_table() {
    std::printf("\n| refresh after a key | nodes | status rows | pane | pane drawn whole | goal |\n");
    std::printf("|---|---:|---:|---:|---:|---|\n");
    for (int nodes : SIZES) {
        double rows = -1;
        double pane = -1;
        double whole = -1;
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            const result* r = find_result(operation_named("status_rows"), shape, nodes);
            if (r != nullptr) rows = std::max(rows, r->value("median_us"));
            const result* p = find_result(operation_named("pane"), shape, nodes);
            if (p != nullptr) pane = std::max(pane, p->value("median_us"));
            const result* w = find_result(operation_named("pane_whole"), shape, nodes);
            if (w != nullptr) whole = std::max(whole, w->value("median_us"));
        }
        if (rows < 0 || pane < 0) continue;
        std::printf("| pane | %d | %s | %s | %s | pane <= status rows: %s |\n", nodes, micros_text(rows).c_str(),
                    micros_text(pane).c_str(), whole < 0 ? "-" : micros_text(whole).c_str(), verdict(pane <= rows));
    }
}

void print_paint_table() {
    const operation* refreshes[] = {&operation_named("refresh_cursor"), &operation_named("refresh_move")};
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

// ---------------------------------------------------------------------------
// Memory: the peak resident size of tovrek-lib merge (the tool's path in
// $TOVREK_LIB, run by /usr/bin/time) on each 10^7-node file, less its size
// on the 10^4-node file of the same shape, per node added, beyond the
// comment bytes.

// Peak resident size of tovrek-lib merge of the file alone into a new one
// (a load of it whole and a save) in KiB, or -1. GNU time runs it: a child
// forked from this large process would count this process's pages as its
// own.
long peak_resident_kib(const char* tool, const std::string& file) {
    std::string report = (work_dir / "resident.txt").string();
    std::string merged = (work_dir / "MERGED.DAT").string();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execl("/usr/bin/time", "time", "-f", "%M", "-o", report.c_str(), tool, "merge", file.c_str(), "-o",
              merged.c_str(), "--force", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    std::FILE* in = std::fopen(report.c_str(), "r");
    if (in == nullptr) return -1;
    long kib = -1;
    if (std::fscanf(in, "%ld", &kib) != 1) kib = -1;
    std::fclose(in);
    return kib;
}

struct memory_figure {
    int shape;
    long small_kib, large_kib;
    double per_node;   // bytes per node beyond the comment bytes
};

std::vector<memory_figure> memory_figures;

void measure_memory() {
    const char* tool = std::getenv("TOVREK_LIB");
    if (tool == nullptr || tool[0] == '\0' || access("/usr/bin/time", X_OK) != 0) return;
    for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
        auto small = library_files.find({shape, SMALLEST});
        auto large = library_files.find({shape, LARGEST});
        if (small == library_files.end() || large == library_files.end()) continue;
        long small_kib = peak_resident_kib(tool, small->second);
        long large_kib = peak_resident_kib(tool, large->second);
        if (small_kib < 0 || large_kib < 0) {
            memory_figures.push_back({shape, small_kib, large_kib, -1});
            continue;
        }
        double bytes = (large_kib - small_kib) * 1024.0 - (double(comment_bytes[{shape, LARGEST}]) - comment_bytes[{shape, SMALLEST}]);
        memory_figures.push_back({shape, small_kib, large_kib, bytes / (LARGEST - SMALLEST)});
    }
}

void print_memory_table() {
    if (memory_figures.empty()) {
        std::printf("\nMemory not measured (TOVREK_LIB names no tovrek-lib, no /usr/bin/time, or no 10^4 and 10^7 files).\n");
        return;
    }
    std::printf("\n| memory: tovrek-lib merge | shape | peak resident at 10^4 | at 10^7 | comment bytes at 10^7 | bytes per node beyond the comments | goal <= %g |\n",
                BYTES_PER_NODE_GOAL);
    std::printf("|---|---|---:|---:|---:|---:|---|\n");
    for (const memory_figure& m : memory_figures) {
        if (m.per_node < 0) {
            std::printf("| memory | %s | failed | | | | %s |\n", shape_name(m.shape), verdict(false));
            continue;
        }
        std::printf("| memory | %s | %.1f MiB | %.1f MiB | %.1f MB | %.1f | %s |\n", shape_name(m.shape), m.small_kib / 1024.0,
                    m.large_kib / 1024.0, comment_bytes[{m.shape, LARGEST}] / 1e6, m.per_node,
                    verdict(m.per_node <= BYTES_PER_NODE_GOAL));
    }
}

// ---------------------------------------------------------------------------
// The README's table: every operation with a floor, shape by shape, at every
// size with its ratio to the floor; the others at their slowest shape; the
// keys and the memory.

std::string cell_of(const operation& op, int shape, int nodes) {
    const result* r = find_result(op, shape, nodes);
    if (r == nullptr) return "–";
    std::string cell = micros_text(r->value("median_us"));
    if (op.floor != nullptr && r->value("floor_us") > 0) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, " (%.2f×)", r->value("median_us") / r->value("floor_us"));
        cell += ratio;
    }
    return cell;
}

void print_readme_table() {
    std::printf("\n<!-- bench table begin -->\n| operation | shape | floor (goal) |");
    for (int nodes : SIZES) std::printf(" %s |", size_text(nodes).c_str());
    std::printf(" 10^7 / 10^6 |\n|---|---|---|");
    for (std::size_t k = 0; k < sizeof SIZES / sizeof SIZES[0]; ++k) std::printf("---:|");
    std::printf("---:|\n");
    for (const operation& op : OPERATIONS) {
        if (op.sizes != ALL_SIZES || op.floor == nullptr) continue;
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            if (!runs_on(op, shape, LARGEST)) continue;
            char base[96];
            std::snprintf(base, sizeof base, "%s (≤ %g×)", op.floor, op.goal);
            std::printf("| %s | %s | %s |", op.readme, shape_name(shape), base);
            for (int nodes : SIZES) std::printf(" %s |", cell_of(op, shape, nodes).c_str());
            double g = growth(op, shape);
            if (g < 0) std::printf(" – |\n");
            else std::printf(" %.1f |\n", g);
        }
    }
    for (const operation& op : OPERATIONS) {
        if (op.sizes != ALL_SIZES || op.floor != nullptr) continue;
        bool keys = std::strcmp(op.name, "keys") == 0;
        std::printf("| %s | slowest | %s |", op.readme, keys ? "– (≤ 16.7 ms at 10^7)" : "–");
        double largest_growth = -1;
        for (int nodes : SIZES) {
            double slowest = -1;
            for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
                const result* r = find_result(op, shape, nodes);
                if (r != nullptr) slowest = std::max(slowest, r->value(keys ? "max_us" : "median_us"));
                if (nodes == LARGEST) largest_growth = std::max(largest_growth, growth(op, shape));
            }
            std::printf(" %s |", slowest < 0 ? "–" : micros_text(slowest).c_str());
        }
        if (largest_growth < 0 || !op.linear) std::printf(" – |\n");
        else std::printf(" %.1f |\n", largest_growth);
    }
    for (const memory_figure& m : memory_figures) {
        if (m.per_node < 0) continue;
        std::printf("| memory beyond the comments, tovrek-lib merge | %s | ≤ %g bytes per node | %.1f MiB | | | %.1f MiB: %.1f bytes per node | |\n",
                    shape_name(m.shape), BYTES_PER_NODE_GOAL, m.small_kib / 1024.0, m.large_kib / 1024.0, m.per_node);
    }
    std::printf("<!-- bench table end -->\n");
}

int failed_runs() {
    int failed = 0;
    for (const auto& [name, r] : results) failed += r.failed;
    return failed;
}

void print_summary() {
    print_floor_table();
    print_growth_table();
    print_key_table();
    print_memory_table();
    print_paint_table();
    print_pane_table();
    std::printf("\n%s\n", goals_over == 0 ? "Goals: every one measured is met." : "Goals: some are OVER (see above).");
    int failed = failed_runs();
    if (failed != 0) std::printf("%d benchmark runs FAILED their own checks.\n", failed);
    print_readme_table();
}

// Size by size and shape by shape, so each library is built once and held
// alone; the largest take a few iterations each.
void register_benchmarks() {
    for (int nodes : SIZES) {
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            for (const operation& op : OPERATIONS) {
                if (!runs_on(op, shape, nodes)) continue;
                bench_fn fn = op.fn;
                auto* b = benchmark::RegisterBenchmark(bench_name(op, shape, nodes).c_str(),
                                                       [fn, shape, nodes](benchmark::State& state) { fn(state, shape, nodes); })
                              ->UseManualTime()
                              ->Unit(benchmark::kMicrosecond);
                bool per_key = std::strcmp(op.name, "keys") == 0;
                if (per_key) b->Iterations(static_cast<benchmark::IterationCount>(TREE_KEY_COUNT * 8));
                else if (nodes == LARGEST) b->Iterations(5);
                else if (nodes == LARGE) b->Iterations(9);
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
    current.reset();
    measure_memory();
    print_summary();
    // Goals are reported, not enforced; only a benchmark whose operation did
    // not do its work makes the run fail.
    return failed_runs() == 0 ? 0 : 1;
}
