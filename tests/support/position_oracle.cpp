#include "position_oracle.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "state/state.h"

namespace {

// A position: a bit a square, the first player's in words 0..3, the
// second player's in words 4..7.
using stones = std::array<std::uint64_t, 8>;

stones stones_of(const std::vector<std::uint32_t>& line, int symmetry) {
    stones s{};
    for (std::size_t k = 0; k < line.size(); ++k) {
        std::uint8_t square = oracle_symmetric(symmetry, lib_pool[line[k]].pos);
        s[(k % 2) * 4 + square / 64] |= std::uint64_t{1} << (square % 64);
    }
    return s;
}

}  // namespace

std::uint8_t oracle_symmetric(int symmetry, std::uint8_t square) {
    int x = square % 16;
    int y = square / 16 + 1;
    int nx = x;
    int ny = y;
    switch (symmetry) {
    case 1: nx = 16 - y; ny = x; break;        // clockwise: the top row becomes the right column
    case 2: nx = 16 - x; ny = 16 - y; break;
    case 3: nx = y; ny = 16 - x; break;
    case 4: nx = 16 - x; break;
    case 5: ny = 16 - y; break;
    case 6: nx = y; ny = x; break;             // a15 (1, 1) and o1 (15, 15) stay
    case 7: nx = 16 - y; ny = 16 - x; break;   // a1 (1, 15) and o15 (15, 1) stay
    default: break;
    }
    return static_cast<std::uint8_t>(nx + 16 * (ny - 1));
}

std::vector<std::vector<std::uint32_t>> oracle_lines() {
    std::vector<std::vector<std::uint32_t>> out;
    if (lib_used == 0) return out;
    std::vector<std::vector<std::uint32_t>> pending{{1}};
    while (!pending.empty()) {
        std::vector<std::uint32_t> line = pending.back();
        pending.pop_back();
        out.push_back(line);
        std::vector<std::uint32_t> replies;
        for (std::uint32_t c = lib_pool[line.back()].child; c != 0; c = lib_pool[c].sibling) replies.push_back(c);
        for (std::size_t k = replies.size(); k > 0; --k) {
            pending.push_back(line);
            pending.back().push_back(replies[k - 1]);
        }
    }
    return out;
}

oracle_answer oracle_same_position() {
    oracle_answer a;
    std::vector<std::uint32_t> current(move_path + 1, move_path + 1 + move_count);
    std::vector<stones> forms;
    for (int s = 0; s < 8; ++s) forms.push_back(stones_of(current, s));
    std::vector<std::vector<std::uint32_t>> lines = oracle_lines();
    std::size_t here = 0;
    std::vector<std::pair<std::size_t, int>> same;   // pre-order place, symmetry
    for (std::size_t r = 0; r < lines.size(); ++r) {
        if (lines[r] == current) here = r;
        stones mine = stones_of(lines[r], 0);
        for (int s = 0; s < 8; ++s) {
            if (forms[static_cast<std::size_t>(s)] == mine) {
                same.push_back({r, s});
                break;
            }
        }
    }
    a.n = static_cast<std::uint32_t>(same.size());
    if (a.n < 2) return a;
    std::size_t pick = 0;
    for (std::size_t i = 0; i < same.size(); ++i) {
        if (same[i].first > here) {
            pick = i;
            break;
        }
    }
    a.k = static_cast<std::uint32_t>(pick + 1);
    a.line = lines[same[pick].first];
    a.symmetry = same[pick].second;
    return a;
}

std::uint32_t oracle_distinct(int fold) {
    std::set<stones> seen;
    for (const std::vector<std::uint32_t>& line : oracle_lines()) {
        stones least = stones_of(line, 0);
        for (int s = 1; fold && s < 8; ++s) least = std::min(least, stones_of(line, s));
        seen.insert(least);
    }
    return static_cast<std::uint32_t>(seen.size());
}
