// The positions of the library: which nodes stand on the same stones, as
// played or turned and mirrored about the centre of the board. A position is
// the set of first-player stones and the set of second-player stones; the
// side to move follows from their counts.
//
// Nodes are named here by their rank: their place in the library's pre-order
// (the root 0, each node before its replies, replies in their list order),
// the order the editor writes the library in. The index is built on first
// use after the tree changed and stands until the next change.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------
// The eight symmetries of the board about its centre

constexpr int SYMMETRIES = 8;
constexpr int SYM_AS_PLAYED = 0;

// How a line stands to another: "as played", "turned 90", "mirrored
// left-right", ... (turns are clockwise on the board as drawn).
const char* symmetry_name(int symmetry);
// The square a square goes to under the symmetry; 0 for no square.
std::uint8_t symmetric_square(int symmetry, std::uint8_t square);

// ---------------------------------------------------------------------------
// The index

// Test hook: ANDed into every position key as it is made, so a test can give
// different positions one key (0: all of them) and see that the exact
// comparison still tells them apart. All ones otherwise.
extern std::uint64_t position_key_mask;

// Builds the index unless it already stands for the library as it is. 1 when
// it is ready, 0 when its memory could not be had.
int positions_ready();
// How many times the index has been built in this run.
std::uint32_t positions_builds();
// Nodes in the index: every node of the library, ranks 0 .. count - 1.
std::uint32_t position_ranks();
// Bytes the index's arena holds.
std::uint64_t positions_memory();

// The rank of the current node (move_path[move_count]).
std::uint32_t rank_of_line();
// The line from the root to the node of that rank into path[1..]; its
// length, 0 when no node has that rank.
int line_of_rank(std::uint32_t rank, std::uint32_t* path);
// 1 when no node of a lower rank stands on the position of rank: with fold
// 0 as played, with fold 1 in any orientation.
int position_first(std::uint32_t rank, int fold);
// Every rank on the position of rank (rank itself among them), highest first,
// each with the symmetry that turns rank's position into its own.
void position_members(std::uint32_t rank, int fold, void (*visit)(std::uint32_t member, int symmetry));
// The number of different positions in the library; with fold, positions
// that are turned or mirrored forms of each other count once.
std::uint32_t positions_distinct(int fold);

// ---------------------------------------------------------------------------
// The editor's key

// Goes to the next node in pre-order after the current one, wrapping round,
// that stands on the current position under any symmetry; shows its place
// among them and how its line stands to the one left. "No other line" when
// there is none, and the line stays.
void same_position_command();
