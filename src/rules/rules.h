// The rules of the game on a board of its own: who has won after a move,
// and where black may not play under renju, with the kind of each foul.
//
// Three rules and none:
//   freestyle  five or more in a row wins, for both sides;
//   standard   exactly five wins, for both; six or more wins for nobody;
//   renju      black wins only with exactly five, white with five or more;
//              black's overline, double-four and double-three are fouls,
//              unless the same move makes exactly five; white has none.
// A four is a line to which one more stone adds a five (as the side's rule
// counts a five); two points on one line that each make it five count as one
// four when they close the same four stones (a straight four), as two fours
// otherwise, so X.XXX.X is a double-four on one line. A three is a line to
// which one more stone adds a straight four, where that stone makes no five
// anywhere and is no foul itself, judged on the board with the move placed
// and so on down. The edge of the board stops a line as the other side's
// stone does.
//
// The board keeps, for every point, side and direction, the shape of the line
// around the point: the ten points up to five away on either side, each
// empty, the side's own or blocked (the other side's stone or the edge), as
// one base-3 number. Placing or taking back a stone adds to or takes from the
// numbers of the 2 x 4 x 10 points within reach, so every question about a
// point is four lookups in one table of 3^10 shapes, made once.
#pragma once
#include <cstdint>

#include "state/geometry.h"

// ---------------------------------------------------------------------------
// The rules and their names

constexpr int RULE_NONE = 0;        // nothing is judged: the library editor's default
constexpr int RULE_FREESTYLE = 1;
constexpr int RULE_STANDARD = 2;
constexpr int RULE_RENJU = 3;
constexpr int RULE_COUNT = 4;

// "none", "freestyle", "standard", "renju"; "" for a number that is no rule.
const char* rule_name(int rule);
// The rule a name gives (as rule_name spells it, case alike); -1 for none.
int rule_from_name(const char* name);

// ---------------------------------------------------------------------------
// The board

constexpr int STONE_NONE = 0;
constexpr int STONE_BLACK = 1;
constexpr int STONE_WHITE = 2;
constexpr int stone_other(int stone) { return 3 - stone; }

constexpr int LINE_DIRECTIONS = 4;   // across, down, down-right, down-left
constexpr int LINE_REACH = 5;        // how far a point's shape looks each way

struct rules_board {
    std::uint8_t stone[256];   // by square code; STONE_NONE on codes that are no square
    // shape[side - 1][direction][square]: the line around the square as the
    // side sees it (rules.cpp has the encoding); meaningful on squares only.
    std::uint16_t shape[2][LINE_DIRECTIONS][256];
    std::uint64_t hash;        // of the stones: equal positions, equal hashes
    int stones;
};

void board_clear(rules_board* board);
// The stone on an empty square; the caller checks that it is empty.
void board_place(rules_board* board, std::uint8_t square, int stone);
// The stone on square taken off again.
void board_take_back(rules_board* board, std::uint8_t square);
// The square that lies steps points from square in direction (steps may be
// negative), or 0 when that is off the board.
std::uint8_t board_step(std::uint8_t square, int direction, int steps);

// ---------------------------------------------------------------------------
// The judgement

// The rule's idea of a five for the side: exactly five (standard, black
// under renju) or five or more (freestyle, white under renju).
int five_means_exactly(int rule, int side);

// The longest row of the side's stones through square counting a stone of
// the side on it (placed or not), one number per direction in runs.
void runs_through(const rules_board* board, std::uint8_t square, int side, int runs[LINE_DIRECTIONS]);

// 1 when a stone of the side on the empty square makes a five, as the
// rule counts one (for RULE_NONE: never).
int makes_five(const rules_board* board, std::uint8_t square, int side, int rule);

// Who has won with the stone just placed on square: STONE_BLACK,
// STONE_WHITE or STONE_NONE. A five of the mover wins; under renju a black
// move that is a foul wins the game for white. Under standard six or more
// wins for nobody.
int winner_after(rules_board* board, std::uint8_t square, int rule);

// What a black stone on an empty square would be under renju.
constexpr int FOUL_NONE = 0;
constexpr int FOUL_DOUBLE_THREE = 1;
constexpr int FOUL_DOUBLE_FOUR = 2;
constexpr int FOUL_OVERLINE = 3;
// "double-three", "double-four", "overline"; "" for FOUL_NONE.
const char* foul_name(int foul);
// The foul of a black stone on the empty square (renju's, whatever rule the
// caller plays: the question is only asked under renju). A move that makes
// exactly five is never a foul; of several, an overline is named first, then
// a double-four. The board is used to try stones on and left as it was.
int black_foul(rules_board* board, std::uint8_t square);

// Black's fouls of the position, point by point: fouls[square] is the kind
// (FOUL_NONE on occupied squares and codes that are no square). Returns how
// many points are forbidden.
int forbidden_map(rules_board* board, std::uint8_t fouls[256]);

// 1 when the side may play the empty square under the rule (only black
// under renju is ever refused).
int move_allowed(rules_board* board, std::uint8_t square, int side, int rule);

// ---------------------------------------------------------------------------
// Shapes, for the search of continuous fours (vcf.cpp)

// The points of one direction through square that a stone of the side turns
// into a five made with a stone on square, as a mask of offsets: bit k - 1 - 4
// is offset k for k = -4..-1 (bits 0..3), bit k + 3 for k = 1..4 (bits 4..7).
int five_points_mask(const rules_board* board, std::uint8_t square, int side, int direction, int exactly);
// The offset of bit number bit of such a mask.
constexpr int mask_offset(int bit) { return bit < 4 ? bit - 4 : bit - 3; }
// The fours a stone of the side on square makes, summed over the four
// directions, counted as the rules count them.
int fours_made(const rules_board* board, std::uint8_t square, int side, int exactly);
