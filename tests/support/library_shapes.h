// Libraries of a given shape and size, built on the open library with the
// pool's own operations, for the benchmarks and the before/after comparisons;
// and a library written as a file in any order of its replies.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum library_shape {
    SHAPE_RANDOM,           // random lines of 1..30 moves from random nodes below a single reply
    SHAPE_WIDE,             // one position per level with a reply on every empty point (224, 223, ...)
    SHAPE_DEEP,             // lines of 225 moves, each filling the board, from replies of the root
    SHAPE_FULL_COMMENTS,    // random lines, a 70-character comment on node after node until the area is full
    SHAPE_SIZED_COMMENTS,   // random lines, a comment of 13 or 27 characters on every 8th node
    SHAPE_MARKS,            // random lines, a mark on every 40th node
    SHAPE_COUNT
};

const char* shape_name(int shape);   // "random", "wide", ...

// lib_reset, then the shape with exactly `nodes` nodes (the pool grows for more
// than it holds);
// the seed varies the random parts. Leaves the line at the root and modified
// clear. Returns "" or what went wrong.
std::string build_shape(int shape, int nodes, std::uint32_t seed);

// The line from the root to the first node (in pre-order) with the most replies.
std::vector<std::uint32_t> line_to_busiest();

enum reply_order { ORDER_ASCENDING, ORDER_DESCENDING, ORDER_SHUFFLED };

// The open library as a library file whose replies come in the given order
// (ascending is the order the writer uses); flags, comments and marks as the
// writer would write them. Leaves the pool unchanged.
std::string library_file_in_order(int order, std::uint32_t seed);
