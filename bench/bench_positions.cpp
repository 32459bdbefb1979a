// Benchmarks of the position index on libraries of 10^6 and 10^7 moves, laid
// out in the pool as a load leaves them:
// - building the index within 2 times a pre-order walk of the pool that does
//   the same hashing (the eight forms of the key updated at each node, the
//   smallest taken) and keeps nothing, the two timed one after the other in
//   every iteration, and checked to see the same nodes;
// - key T once the index is built within one frame (1/60 s) at 10^7 moves,
//   from a position reached by 1152 lines (its 144 move orders in each of
//   the eight orientations) and from lines picked at random.
// The library: games of 20 to 59 moves near the centre, every tenth played
// again with the second player's first two moves swapped and again mirrored,
// and the position of 1152 lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_report.h"
#include "bench_timing.h"
#include "state/state.h"
#include "app/position_command.h"
#include "app/startup.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "library/positions.h"
#include "library_check.h"
#include "platform/graphics.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/panel.h"

namespace {

constexpr std::uint32_t SIZES[] = {1000000, 10000000};
constexpr double BUILD_GOAL = 2;
constexpr double FRAME_US = 1e6 / 60;


// ---------------------------------------------------------------------------
// The library

// Adds the line below the root, as far as the pool lets it.
void add_squares(const std::vector<std::uint8_t>& line, std::uint32_t nodes) {
    stand_at_root();
    for (std::uint8_t s : line) {
        if (lib_used >= nodes && child_at(s) == 0) return;
        add_or_go(s);
    }
}

std::vector<std::uint8_t> mirrored(const std::vector<std::uint8_t>& line) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t s : line) out.push_back(symmetric_square(4, s));
    return out;
}

// The 8-stone position h8 j9 f10 k7 (first player) and g7 j6 e9 i11
// (second), in all its move orders and orientations; the first of them.
std::vector<std::uint8_t> many_lines_position(std::uint32_t nodes) {
    std::vector<std::uint8_t> black = {square_at(10, 7), square_at(6, 6), square_at(11, 9)};
    std::vector<std::uint8_t> white = {square_at(7, 9), square_at(10, 10), square_at(5, 7), square_at(9, 5)};
    std::vector<std::uint8_t> first;
    std::sort(black.begin(), black.end());
    do {
        std::sort(white.begin(), white.end());
        do {
            std::vector<std::uint8_t> line;
            for (int k = 0; k < 7; ++k) line.push_back(k % 2 == 0 ? white[k / 2] : black[k / 2]);
            if (first.empty()) first = line;
            for (int s = 0; s < SYMMETRIES; ++s) {
                std::vector<std::uint8_t> turned;
                for (std::uint8_t q : line) turned.push_back(symmetric_square(s, q));
                add_squares(turned, nodes);
            }
        } while (std::next_permutation(white.begin(), white.end()));
    } while (std::next_permutation(black.begin(), black.end()));
    return first;
}

struct fixture {
    std::uint32_t nodes = 0;
    std::vector<std::uint8_t> bytes;          // the library file
    std::vector<std::uint8_t> busy_line;      // to the position of 1152 lines
    std::vector<std::vector<std::uint8_t>> random_lines;
    std::string fault;
};

std::map<std::uint32_t, fixture> fixtures;

void grow_games(std::uint32_t nodes, std::mt19937& g) {
    for (std::uint32_t game = 0; lib_used < nodes; ++game) {
        std::vector<std::uint8_t> line;
        int length = 20 + static_cast<int>(g() % 40);
        stand_at_root();
        while (static_cast<int>(line.size()) < length) {
            int reach = 2 + static_cast<int>(line.size()) / 4;
            int x = std::clamp(8 - reach + static_cast<int>(g() % (2 * reach + 1)), 1, 15);
            int y = std::clamp(8 - reach + static_cast<int>(g() % (2 * reach + 1)), 1, 15);
            std::uint8_t s = square_at(x, y);
            if (s == CENTRE_POS || std::find(line.begin(), line.end(), s) != line.end()) continue;
            line.push_back(s);
        }
        add_squares(line, nodes);
        if (game % 10 == 0) {
            std::swap(line[0], line[2]);
            add_squares(line, nodes);
            add_squares(mirrored(line), nodes);
        }
    }
}

void build_fixture(fixture& f) {
    lib_reset();
    arena_grow(f.nodes, info_size);
    add_or_go(CENTRE_POS);
    f.busy_line = many_lines_position(f.nodes);
    std::mt19937 g(19);
    grow_games(f.nodes, g);
    if (lib_used != f.nodes) {
        f.fault = "library of " + std::to_string(lib_used) + " nodes";
        return;
    }
    // As a load lays it out: saved, and read into a fresh pool.
    f.bytes.resize(std::size_t{f.nodes} * 2 + 16);
    stand_at_root();
    lf_file* writing = lf_open_write_memory(f.bytes.data(), f.bytes.size());
    write_tree(writing, 1);
    if (!lf_commit(writing)) {
        f.fault = "save to memory failed";
        return;
    }
    f.bytes.resize(lf_memory_size(writing));
    for (int k = 0; k < 200; ++k) {
        std::vector<std::uint8_t> line;
        stand_at_root();
        for (;;) {
            std::vector<std::uint32_t> replies;
            for (std::uint32_t c = lib_pool[the_index].child; c != 0; c = lib_pool[c].sibling) replies.push_back(c);
            if (replies.empty()) break;
            std::uint32_t c = replies[g() % replies.size()];
            line.push_back(lib_pool[c].pos);
            go_child(lib_pool[c].pos);
        }
        f.random_lines.push_back(line);
    }
}

// The library of that size, freshly loaded, standing at the root.
fixture* open_fixture(benchmark::State& state, std::uint32_t nodes) {
    fixture& f = fixtures[nodes];
    if (f.nodes == 0) {
        f.nodes = nodes;
        build_fixture(f);
    }
    if (f.fault.empty()) {
        lib_reset();
        lf_file* reading = lf_open_read_memory(f.bytes.data(), f.bytes.size());
        read_library_stream(reading);
        if (lib_used != nodes || last_read.added != nodes) f.fault = "load gave " + std::to_string(lib_used) + " nodes";
    }
    if (!f.fault.empty()) {
        state.SkipWithError(f.fault.c_str());
        return nullptr;
    }
    stand_at_root();
    return &f;
}

void stand_on(const std::vector<std::uint8_t>& line) {
    stand_at_root();
    for (std::uint8_t s : line) go_child(s);
}

// ---------------------------------------------------------------------------
// The floor: a pre-order walk of the pool over child and sibling links that
// does the index's hashing and nothing more: at each node the eight forms of
// the position's key updated from those of the parent (one XOR each, from a
// table of its own laid out as the index's), and the smallest taken. The
// smallest keys are folded into one word so that none of it is left out.

struct floor_keys {
    std::uint64_t key[2][256][SYMMETRIES];
};

floor_keys make_floor_keys() {
    floor_keys z = {};
    std::uint64_t seed = 0x9e3779b97f4a7c15ull;
    for (int side = 0; side < 2; ++side)
        for (int square = 0; square < 256; ++square)
            for (int s = 0; s < SYMMETRIES; ++s) {
                seed ^= seed << 13;
                seed ^= seed >> 7;
                seed ^= seed << 17;
                z.key[side][square][s] = seed;
            }
    return z;
}

alignas(64) const floor_keys floor_zobrist = make_floor_keys();

std::uint32_t hashing_walk(std::uint64_t* folded) {
    std::uint32_t path[MAX_LINE + 1];
    std::uint64_t forms[MAX_LINE + 1][SYMMETRIES] = {};
    std::uint64_t fold = 0;
    std::uint32_t count = 0;
    int d = 1;
    std::uint32_t n = 1;
    path[1] = 1;
    for (;;) {
        const std::uint64_t* stone = floor_zobrist.key[d & 1][lib_pool[n].pos];
        std::uint64_t key = ~std::uint64_t{0};
        for (int s = 0; s < SYMMETRIES; ++s) {
            forms[d][s] = forms[d - 1][s] ^ stone[s];
            key = forms[d][s] < key ? forms[d][s] : key;
        }
        fold += key;
        ++count;
        std::uint32_t child = lib_pool[n].child;
        if (child != 0 && d < MAX_LINE) {
            path[++d] = n = child;
            continue;
        }
        while (d > 1 && lib_pool[path[d]].sibling == 0) --d;
        if (d <= 1) break;
        path[d] = n = lib_pool[path[d]].sibling;
    }
    *folded = fold;
    return count;
}

void bm_build(benchmark::State& state, std::uint32_t nodes) {
    if (open_fixture(state, nodes) == nullptr) return;
    std::vector<double> build_times;
    std::vector<double> walk_times;
    std::uint32_t walked = 0;
    for (auto _ : state) {
        ++lib_generation;   // as after a change: the index is stale
        double t = micros_of([] { positions_ready(); });
        state.SetIterationTime(t / 1e6);
        build_times.push_back(t);
        std::uint64_t folded = 0;
        walk_times.push_back(micros_of([&walked, &folded] { walked = hashing_walk(&folded); }));
        benchmark::DoNotOptimize(walked);
        benchmark::DoNotOptimize(folded);
        if (walked != nodes || position_ranks() != nodes) {
            state.SkipWithError("the index and the walk did not see every node");
            return;
        }
    }
    state.counters["median_us"] = median(build_times);
    state.counters["first_us"] = build_times.empty() ? 0 : build_times.front();
    state.counters["baseline_us"] = median(walk_times);
    state.counters["bytes_per_node"] = static_cast<double>(positions_memory()) / nodes;
}

// T from the start line, timed; the line put back before the next one.
void bm_same_position(benchmark::State& state, std::uint32_t nodes, int busy) {
    fixture* f = open_fixture(state, nodes);
    if (f == nullptr) return;
    positions_ready();
    std::vector<double> times;
    std::size_t pick = 0;
    std::string shown;
    for (auto _ : state) {
        const std::vector<std::uint8_t>& from = busy ? f->busy_line : f->random_lines[pick++ % f->random_lines.size()];
        stand_on(from);
        std::uint32_t before = the_index;
        double t = micros_of([] { same_position_command(); });
        state.SetIterationTime(t / 1e6);
        times.push_back(t);
        std::string row = test_row_text(17, 50);
        if (busy && (the_index == before || row.rfind("Same position ", 0) != 0 ||
                     row.substr(row.size() - 8) != " of 1152")) {
            shown = "T from the busy position shows " + test_row_text(17, 50);
            state.SkipWithError(shown.c_str());
            return;
        }
    }
    state.counters["median_us"] = median(times);
    state.counters["max_us"] = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    state.counters["builds"] = positions_builds();
}

// ---------------------------------------------------------------------------
// Summary

void print_summary() {
    std::printf("\n| positions | nodes | median | baseline | ratio | goal |\n|---|---:|---:|---:|---:|---|\n");
    for (const auto& [name, r] : results) {
        if (r.failed) {
            std::printf("| %s | | failed | | | %s |\n", name.c_str(), verdict(false));
            continue;
        }
        double t = r.counters.at("median_us");
        bool build = name.rfind("positions_build", 0) == 0;
        std::string nodes = name.substr(name.rfind('/') + 1);
        if (build) {
            double base = r.counters.at("baseline_us");
            std::printf("| %s (%.1f bytes a node; first build %.1f ms) | %s | %.1f ms | %.1f ms hashing walk | %.2f | <= %g: %s |\n",
                        name.c_str(), r.counters.at("bytes_per_node"), r.counters.at("first_us") / 1000, nodes.c_str(),
                        t / 1000, base / 1000, t / base, BUILD_GOAL, verdict(t / base <= BUILD_GOAL));
        } else {
            double worst = r.counters.at("max_us");
            bool frame_goal = nodes == "10000000";
            std::printf("| %s (max %.0f µs) | %s | %.0f µs | | | %s |\n", name.c_str(), worst, nodes.c_str(), t,
                        frame_goal ? (std::string("<= one frame: ") + verdict(worst <= FRAME_US)).c_str() : "-");
        }
    }
    std::printf("\n%s\n", goals_over == 0 ? "Goals: every one measured is met." : "Goals: some are OVER (see above).");
}

void register_benchmarks() {
    for (std::uint32_t nodes : SIZES) {
        benchmark::RegisterBenchmark(("positions_build/" + std::to_string(nodes)).c_str(),
                                     [nodes](benchmark::State& s) { bm_build(s, nodes); })
            ->Iterations(9)   // the first build takes its memory fresh: never the median alone
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("same_position_busy/" + std::to_string(nodes)).c_str(),
                                     [nodes](benchmark::State& s) { bm_same_position(s, nodes, 1); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("same_position_random/" + std::to_string(nodes)).c_str(),
                                     [nodes](benchmark::State& s) { bm_same_position(s, nodes, 0); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    test_backend_reset();
    start_graphics();
    register_benchmarks();
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_summary();
    int failed = 0;
    for (const auto& [name, r] : results) failed += r.failed;
    return failed == 0 ? 0 : 1;
}
