// The floors of the benchmarks: the smallest correct programs doing the work
// of a load, a merge, a save and a compaction on the same arenas, with none
// of the reader's damage handling, reports or growth policy beyond what the
// result needs. bench_tovrek checks that each leaves what the real code
// leaves (the same tree, counts, comment area and Var counts, or the same
// bytes) before it times them side by side.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads a sound library file into the open library: a load when the pool is
// empty, else a merge at the root. Returns the records read; *added gets the
// nodes made.
std::uint32_t floor_read_file(const char* path, std::uint32_t* added);
std::uint32_t floor_read_memory(const std::uint8_t* data, std::size_t size, std::uint32_t* added);

// The library below the root as the writer writes it, into out (large
// enough); returns the bytes written. The pool is left as it is.
std::size_t floor_serialize(std::uint8_t* out);

// What any compaction must at least do: look at every node that ever held a
// comment once (1..lib_top) and move the used area down by `hole` bytes,
// here into a copy of it (area_copy, info_next bytes at least).
std::uint32_t floor_compact(std::uint8_t* area_copy, std::uint32_t hole);
