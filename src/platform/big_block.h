// Large blocks of memory for arrays of a few bytes a node that are filled
// at once and read at random (the position index and what its build takes
// for itself): taken from the system whole, on the boundaries of large
// pages, so that a system that lays memory out in large pages of its own
// accord fills one with a page fault for every two megabytes instead of
// every four kilobytes, and reads one at random with far fewer misses of the
// processor's table of pages. Given back whole.
#pragma once
#include <cstddef>

// A block of at least bytes bytes, its contents undefined; null when the
// memory cannot be had.
void* big_block_take(std::size_t bytes);
// Gives back a block from big_block_take, with the size it was asked for;
// null is ignored.
void big_block_give_back(void* block, std::size_t bytes);
