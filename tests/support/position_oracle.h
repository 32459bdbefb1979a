// The positions of the open library found the slow way, for checking the
// position index: every node's stones compared with every other's under the
// eight symmetries, worked out here from the board's coordinates.
#pragma once
#include <cstdint>
#include <vector>

// A symmetry as the oracle numbers it, the order of symmetry_name: as played,
// turned 90, 180, 270 (clockwise as drawn), mirrored left-right, top-bottom,
// on a15-o1, on a1-o15. Returns the square it goes to.
std::uint8_t oracle_symmetric(int symmetry, std::uint8_t square);

// What T must do from the current line.
struct oracle_answer {
    std::uint32_t n = 0;                // nodes on the position, the current one among them
    std::uint32_t k = 0;                // the next one's place among them (1..n); 0 when n is 1
    std::vector<std::uint32_t> line;    // the next one's line, root first; empty when n is 1
    int symmetry = -1;                  // the first symmetry turning the current position into the next one's
};
oracle_answer oracle_same_position();

// Different positions in the open library: as played (fold 0), or with
// turned and mirrored forms counted once (fold 1).
std::uint32_t oracle_distinct(int fold);

// Every node's line in pre-order, root first.
std::vector<std::vector<std::uint32_t>> oracle_lines();
