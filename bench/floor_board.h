// The board of the floors that work on positions (positions_floor,
// book_floor): a square is column x and row y (1..15) as x + 16 * (y - 1);
// the eight orientations about the centre in the tool's order, the square
// each takes a square to, and Zobrist keys of a stone of either side in
// each orientation, so that one XOR a stone keeps all eight forms of a
// position's key. Nothing of the program is in it.
#pragma once
#include <cstdint>

constexpr int ORIENTATIONS = 8;

// (u, v) = (x - 8, y - 8) goes to (a u + b v, c u + d v): the identity, the
// three turns clockwise, then the four mirrors, in the tool's order.
inline const int TURN[ORIENTATIONS][4] = {
    {1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0},
    {-1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 1, 0}, {0, -1, -1, 0},
};

inline std::uint8_t turned[ORIENTATIONS][256];
inline std::uint64_t zobrist[2][256][ORIENTATIONS];

inline void make_tables() {
    std::uint64_t seed = 0x2545f4914f6cdd1dull;
    std::uint64_t plain[2][256] = {};
    for (int side = 0; side < 2; ++side)
        for (int q = 0; q < 256; ++q) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            plain[side][q] = seed;
        }
    for (int s = 0; s < ORIENTATIONS; ++s)
        for (int q = 0; q < 256; ++q) {
            int u = (q & 15) - 8, v = q / 16 + 1 - 8;
            int x = TURN[s][0] * u + TURN[s][1] * v + 8, y = TURN[s][2] * u + TURN[s][3] * v + 8;
            turned[s][q] = (q & 15) != 0 && q < 240 ? static_cast<std::uint8_t>(x + 16 * (y - 1)) : 0;
        }
    for (int side = 0; side < 2; ++side)
        for (int q = 0; q < 256; ++q)
            for (int s = 0; s < ORIENTATIONS; ++s) zobrist[side][q][s] = plain[side][turned[s][q]];
}
