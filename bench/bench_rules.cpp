// The rules' speed: black's forbidden map of a position beside its floor
// (rules_floor: a direct scan of the 225 points), both checked to give the
// same map on every position first; and the VCF search on the puzzles of
// the tests (3 to 15 moves, both sides, all three rules): the time of each
// and the nodes it looks at per second.
//   bench_rules [--rounds N]
// Goals: the map of a position within 10 microseconds, and within the
// floor's time (the point of the shapes kept stone by stone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rules/rules.h"
#include "rules/vcf.h"
#include "rules_floor.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct position {
    rules_board board;
    floor_board floor;
};

// Games as players make them: each stone near the stones before it, black
// and white in turn, 8 to 80 stones; a game that makes a five stops short.
std::vector<position> game_positions(int count) {
    std::mt19937 rng(2027);
    std::vector<position> out;
    while (static_cast<int>(out.size()) < count) {
        position p;
        board_clear(&p.board);
        floor_clear(&p.floor);
        int stones = 8 + static_cast<int>(rng() % 73);
        std::vector<std::uint8_t> played{CENTRE_POS};
        board_place(&p.board, CENTRE_POS, STONE_BLACK);
        floor_set(&p.floor, CENTRE_LINE, CENTRE_LINE, STONE_BLACK);
        while (static_cast<int>(played.size()) < stones) {
            std::uint8_t near = played[rng() % played.size()];
            int x = square_column(near) + static_cast<int>(rng() % 5) - 2;
            int y = square_row(near) + static_cast<int>(rng() % 5) - 2;
            if (x < 1 || x > 15 || y < 1 || y > 15) continue;
            std::uint8_t q = square_at(x, y);
            if (p.board.stone[q] != STONE_NONE) continue;
            int stone = played.size() % 2 == 0 ? STONE_BLACK : STONE_WHITE;
            board_place(&p.board, q, stone);
            if (winner_after(&p.board, q, RULE_FREESTYLE) != STONE_NONE) {
                board_take_back(&p.board, q);
                break;
            }
            floor_set(&p.floor, x, y, stone);
            played.push_back(q);
        }
        out.push_back(p);
    }
    return out;
}

int bench_map(int rounds) {
    std::vector<position> positions = game_positions(4000);
    long fouls = 0;
    for (position& p : positions) {
        std::uint8_t a[256], b[256];
        fouls += forbidden_map(&p.board, a);
        floor_forbidden_map(&p.floor, b);
        if (std::memcmp(a, b, 256) != 0) {
            std::fprintf(stderr, "bench_rules: the floor's forbidden map differs from the rules' map\n");
            return 1;
        }
    }
    std::vector<double> map_times, floor_times;
    volatile int sink = 0;
    for (int r = 0; r < rounds; ++r) {
        std::uint8_t out[256];
        clock_type::time_point start = clock_type::now();
        for (position& p : positions) sink = sink + forbidden_map(&p.board, out);
        map_times.push_back(seconds_since(start) / static_cast<double>(positions.size()));
        start = clock_type::now();
        for (position& p : positions) sink = sink + floor_forbidden_map(&p.floor, out);
        floor_times.push_back(seconds_since(start) / static_cast<double>(positions.size()));
    }
    double map = median(map_times) * 1e6, floor = median(floor_times) * 1e6;
    std::printf("forbidden map, %zu positions of 8 to 80 stones (%ld forbidden points in all)\n", positions.size(), fouls);
    std::printf("| | per position | goal |\n|---|---:|---|\n");
    std::printf("| rules (shapes kept stone by stone) | %.2f us | <= 10 us and <= the floor: %s |\n", map,
                map <= 10 && map <= floor ? "met" : "MISSED");
    std::printf("| floor (a direct scan of the 225 points) | %.2f us | |\n", floor);
    std::printf("| floor / rules | %.1f x | |\n\n", floor / map);
    return map <= 10 && map <= floor ? 0 : 1;
}

struct puzzle {
    int rule, attacker, moves;
    const char* black;
    const char* white;
};
const puzzle PUZZLES[] = {
#include "../tests/vcf_puzzles.inc"
};

void place_names(rules_board* b, const char* names, int stone) {
    std::string word;
    for (const char* c = names;; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!word.empty()) board_place(b, parse_square(word.c_str()), stone);
            word.clear();
            if (*c == '\0') return;
        } else {
            word += *c;
        }
    }
}

int bench_vcf(int rounds) {
    vcf_table table;
    if (!vcf_table_make(&table, 20)) return 1;
    std::printf("VCF search, the tests' puzzles (depth 15, a fresh table generation each search)\n");
    std::printf("| rule | side | moves | nodes | time | nodes per second |\n|---|---|---:|---:|---:|---:|\n");
    long all_nodes = 0;
    double all_time = 0;
    int status = 0;
    for (const puzzle& p : PUZZLES) {
        rules_board b;
        board_clear(&b);
        place_names(&b, p.black, STONE_BLACK);
        place_names(&b, p.white, STONE_WHITE);
        vcf_limits limits{15, 10000000, nullptr, nullptr};
        vcf_result r;
        std::vector<double> times;
        for (int k = 0; k < rounds; ++k) {
            clock_type::time_point start = clock_type::now();
            vcf_search(&b, p.attacker, p.rule, &limits, &table, &r);
            times.push_back(seconds_since(start));
        }
        if (!r.found || r.moves != p.moves) {
            std::fprintf(stderr, "bench_rules: a puzzle of %d moves was not solved in %d\n", p.moves, r.moves);
            status = 1;
        }
        double t = median(times);
        all_nodes += r.nodes;
        all_time += t;
        std::printf("| %s | %s | %d | %ld | %.3f ms | %.0f |\n", rule_name(p.rule),
                    p.attacker == STONE_BLACK ? "black" : "white", p.moves, r.nodes, t * 1e3, r.nodes / t);
    }
    std::printf("| all %zu | | | %ld | %.1f ms | %.0f |\n\n", sizeof PUZZLES / sizeof PUZZLES[0], all_nodes,
                all_time * 1e3, all_nodes / all_time);
    vcf_table_free(&table);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    int status = bench_map(rounds);
    status |= bench_vcf(rounds);
    return status;
}
