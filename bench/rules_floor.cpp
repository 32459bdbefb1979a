// The direct scan of the forbidden map (rules_floor.h).
#include "rules_floor.h"

#include <cstring>

namespace {

const int DX[4] = {1, 0, 1, -1};
const int DY[4] = {0, 1, 1, 1};

inline int cell(const floor_board* b, int x, int y) {
    return x < 0 || x > 16 || y < 0 || y > 16 ? 3 : b->cell[x][y];
}

// Black stones in a row through (x, y) along d, the stone there counted.
int run(const floor_board* b, int x, int y, int d) {
    int n = 1;
    for (int k = 1; cell(b, x + k * DX[d], y + k * DY[d]) == 1; ++k) ++n;
    for (int k = 1; cell(b, x - k * DX[d], y - k * DY[d]) == 1; ++k) ++n;
    return n;
}

// The offsets along d (-4..4) where one more black stone makes exactly five
// with the stone at (x, y), as bits 0..8 for -4..4.
int five_points(floor_board* b, int x, int y, int d) {
    int base = run(b, x, y, d), bits = 0;
    for (int k = -4; k <= 4; ++k) {
        int ex = x + k * DX[d], ey = y + k * DY[d];
        if (k == 0 || cell(b, ex, ey) != 0) continue;
        b->cell[ex][ey] = 1;
        int r = run(b, x, y, d);
        b->cell[ex][ey] = 0;
        if (r > base && r == 5) bits |= 1 << (k + 4);
    }
    return bits;
}

// Five points five apart close one straight four.
int fours(int bits) {
    int n = __builtin_popcount(static_cast<unsigned>(bits));
    for (int k = 0; k + 5 <= 8; ++k)
        if ((bits >> k & 1) && (bits >> (k + 5) & 1)) --n;
    return n;
}

int foul(floor_board* b, int x, int y);

int makes_five(floor_board* b, int x, int y) {
    b->cell[x][y] = 1;
    int five = 0;
    for (int d = 0; d < 4 && !five; ++d) five = run(b, x, y, d) == 5;
    b->cell[x][y] = 0;
    return five;
}

// A three along d through (x, y), its stone placed: a point that makes a
// straight four through both, makes no five, and is no foul.
int three(floor_board* b, int x, int y, int d) {
    for (int k = -4; k <= 4; ++k) {
        int ex = x + k * DX[d], ey = y + k * DY[d];
        if (k == 0 || cell(b, ex, ey) != 0) continue;
        b->cell[ex][ey] = 1;
        int straight = 0;
        for (int a = -3; a <= 0 && !straight; ++a) {
            if (k < a || k > a + 3) continue;
            int all = 1;
            for (int j = a; j < a + 4; ++j) all &= cell(b, x + j * DX[d], y + j * DY[d]) == 1;
            straight = all && cell(b, x + (a - 1) * DX[d], y + (a - 1) * DY[d]) == 0 &&
                       cell(b, x + (a + 4) * DX[d], y + (a + 4) * DY[d]) == 0 &&
                       cell(b, x + (a - 2) * DX[d], y + (a - 2) * DY[d]) != 1 &&
                       cell(b, x + (a + 5) * DX[d], y + (a + 5) * DY[d]) != 1;
        }
        b->cell[ex][ey] = 0;
        if (straight && !makes_five(b, ex, ey) && foul(b, ex, ey) == 0) return 1;
    }
    return 0;
}

int foul(floor_board* b, int x, int y) {
    b->cell[x][y] = 1;
    int result = 0, long_run = 0, five = 0, four_count = 0, bits[4];
    for (int d = 0; d < 4; ++d) {
        int r = run(b, x, y, d);
        five |= r == 5;
        long_run |= r > 5;
        bits[d] = five_points(b, x, y, d);
        four_count += fours(bits[d]);
    }
    if (five) result = 0;
    else if (long_run) result = 3;
    else if (four_count >= 2) result = 2;
    else {
        int threes = 0;
        for (int d = 0; d < 4 && threes < 2; ++d) threes += bits[d] == 0 && three(b, x, y, d);
        result = threes >= 2 ? 1 : 0;
    }
    b->cell[x][y] = 0;
    return result;
}

}  // namespace

void floor_clear(floor_board* b) {
    for (int x = 0; x < 17; ++x)
        for (int y = 0; y < 17; ++y) b->cell[x][y] = x == 0 || y == 0 || x == 16 || y == 16 ? 3 : 0;
}

void floor_set(floor_board* b, int x, int y, int stone) { b->cell[x][y] = static_cast<std::uint8_t>(stone); }

int floor_forbidden_map(floor_board* b, std::uint8_t fouls[256]) {
    std::memset(fouls, 0, 256);
    int count = 0;
    for (int y = 1; y <= 15; ++y) {
        for (int x = 1; x <= 15; ++x) {
            if (b->cell[x][y] != 0) continue;
            int f = foul(b, x, y);
            fouls[x + 16 * (y - 1)] = static_cast<std::uint8_t>(f);
            count += f != 0;
        }
    }
    return count;
}
