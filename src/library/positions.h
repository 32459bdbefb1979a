// The positions of the library: which nodes stand on the same stones, as
// played or turned and mirrored about the centre of the board (the eight
// symmetries of state/geometry.h). A position is the set of first-player
// stones and the set of second-player stones; the side to move follows from
// their counts.
//
// Nodes are named here by their rank: their place in the library's pre-order
// (the root 0, each node before its replies, replies in their list order),
// the order the editor writes the library in. The index is built on first
// use after the tree changed and stands until the next change.
#pragma once
#include <cstdint>

#include "state/geometry.h"

// ---------------------------------------------------------------------------
// The index

// What the walk over the tree sees besides the positions: the longest line
// (in moves, the root counted), the most replies of one node, and the moves
// on a square their own line already holds.
struct tree_shape {
    std::uint32_t longest_line;
    std::uint32_t most_replies;
    std::uint32_t repeated_squares;
};

// Everything the index keeps between uses. By rank: the parent's rank and
// the square in one word, so a line is rebuilt in as many steps as it has
// moves. Then every rank as a pair (the low 40 bits of its position's key
// above, the rank in the 24 below), grouped by bucket (the key's high bits,
// one bucket for every four to eight ranks) by a radix sort, lowest rank
// first within a bucket, so the ranks that may share a key lie side by side
// with their keys; bucket_end tells where each bucket ends. The index takes
// at most 13 bytes a node, the classes one more; a build takes 5 more for
// itself while it runs. What was there is of no use to a new build, so the arena is taken
// anew when it must grow, never copied.
struct position_index {
    std::uint32_t* rank_link = nullptr;    // by rank: its parent's rank (the root's: 0) above the square of its move
    std::uint64_t* key_rank = nullptr;     // every rank with its key (see above), sorted
    std::uint32_t* bucket_end = nullptr;   // by bucket: the end of its ranks in key_rank
    std::uint8_t* rank_class = nullptr;    // by rank: RANK_ bits, once every position is sorted out
    std::uint32_t rank_capacity = 0;       // ranks the by-rank arrays and key_rank hold
    std::uint32_t bucket_capacity = 0;     // buckets bucket_end holds
    std::uint32_t rank_class_capacity = 0; // ranks rank_class holds
    int bucket_bits = 0;                   // the buckets in use are 2 to this power
    int part_bits = 0;                     // the build sorts by the key's highest bits of this many first
    std::uint32_t largest_bucket = 0;      // ranks in the fullest bucket
    std::uint32_t ranks = 0;               // ranks indexed: every node of the library, 0 .. ranks - 1
    std::uint32_t distinct[2] = {0, 0};    // positions as played and in any orientation, once sorted out
    tree_shape shape = {0, 0, 0};          // what the build's walk saw, when measured
    int built = 0;                         // 1 while the arena holds a whole build
    int measured = 0;                      // 1 when that build's walk took the shape
    std::uint32_t generation = 0;          // the lib_generation it was built for
    std::uint64_t built_mask = 0;          // the key_mask it was built with
    std::uint32_t builds = 0;              // how many times it has been built in this run
    std::uint32_t classified_build = 0;    // builds when rank_class was made; 0 never
    // Test hook: ANDed into every position key as it is made, so a test can
    // give different positions one key (0: all of them) and see that the
    // exact comparison still tells them apart. All ones otherwise.
    std::uint64_t key_mask = ~std::uint64_t{0};
};

// The library's one index.
extern position_index lib_positions;

// Builds the index unless it already stands for the library as it is. 1 when
// it is ready, 0 when its memory could not be had.
int positions_ready();
// How many times the index has been built in this run.
std::uint32_t positions_builds();
// Nodes in the index: every node of the library, ranks 0 .. count - 1.
std::uint32_t position_ranks();
// Bytes the index's arena holds.
std::uint64_t positions_memory();
// The shape of the library's tree: from the index's walk, the index built
// with it unless it stands with it (the editor's builds leave it out), else,
// when the index's memory cannot be had, from a walk that keeps nothing.
tree_shape positions_tree_shape();

// The rank of the current node (move_path[move_count]).
std::uint32_t rank_of_line();
// The line from the root to the node of that rank into path[1..]; its
// length, 0 when no node has that rank.
int line_of_rank(std::uint32_t rank, std::uint32_t* path);
// The squares of that line into squares[1..], from the index, in as many
// steps as the line has moves; its length, 0 when the index does not hold
// the rank.
int line_squares_of_rank(std::uint32_t rank, std::uint8_t* squares);
// 1 when no node of a lower rank stands on the position of rank: with fold
// 0 as played, with fold 1 in any orientation.
int position_first(std::uint32_t rank, int fold);
// Every rank on the position of rank (rank itself among them), highest first,
// each with the symmetry that turns rank's position into its own.
void position_members(std::uint32_t rank, int fold, void (*visit)(std::uint32_t member, int symmetry));
// Every rank whose position, in any orientation, is the one of the stones
// squares[1..count]: the first player's at the odd places, the second's at
// the even ones, in any order within a side (a game's stones, not a line of
// the library). Highest rank first, each with the symmetry that turns the
// given stones into the rank's own; visit returns 0 to stop. 1 when asked,
// 0 when the index's memory could not be had.
int positions_of_stones(const std::uint8_t* squares, int count, int (*visit)(void* context, std::uint32_t rank, int symmetry),
                        void* context);
// 1 when rank is the first of its position (as position_first) and other
// ranks stand on it too; all ranks are sorted out at once, on first use.
int position_first_of_several(std::uint32_t rank, int fold);
// Builds the index and sorts every rank out as the two above and below need;
// 1 when done, 0 when the memory for it could not be had (they then answer 0
// for every rank, which a caller must not take for "no positions").
int positions_sorted_out();
// The number of different positions in the library; with fold, positions
// that are turned or mirrored forms of each other count once.
std::uint32_t positions_distinct(int fold);

// ---------------------------------------------------------------------------
// The next line to the same position (the editor's key T)

enum same_position_outcome {
    SAME_NOTHING,       // no line, or its node is not in the index: nothing to tell
    SAME_NOT_INDEXED,   // the index's memory could not be had
    SAME_NONE,          // no other line stands on the current position
    SAME_FOUND,         // the fields below tell the next one
};

struct same_position_report {
    same_position_outcome outcome;
    std::uint32_t place;    // the next line's place among the lines on the position, 1..count, in pre-order
    std::uint32_t count;    // lines on the position, the current one among them
    int symmetry;           // the symmetry that turns the current line's position into the next one's
    std::uint32_t target;   // the next line's rank
};

// The next node in pre-order after the current one, wrapping round, that
// stands on the current position under any symmetry. Changes nothing.
same_position_report find_same_position();
// The same, and when one was found the line goes to it, the cursor on its
// last move; otherwise the line stays.
same_position_report go_to_same_position();
