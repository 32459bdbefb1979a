// The floor of the forbidden map (bench_rules times it beside the rules'
// map): black's fouls found by a direct scan of the 225 points, each line
// walked cell by cell on a bordered array of its own, with the same
// definitions (exactly five wins; an overline, two fours, or two threes
// whose extension makes no five and is no foul itself, judged again with
// the stone placed). None of the program is in it.
#pragma once
#include <cstdint>

struct floor_board {
    std::uint8_t cell[17][17];   // [x][y]: 0 empty, 1 black, 2 white, 3 off the board
};

void floor_clear(floor_board* b);
// A stone at column x, row y (both 1..15, the square code's column and row).
void floor_set(floor_board* b, int x, int y, int stone);
// fouls[x + 16 * (y - 1)]: 0 none, 1 double-three, 2 double-four, 3 overline.
int floor_forbidden_map(floor_board* b, std::uint8_t fouls[256]);
