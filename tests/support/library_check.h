// Invariants of the open library, checked after anything that builds or
// changes it (loads, merges, fuzz inputs, soak runs). No test framework
// inside, so the fuzz targets can use it too.
#pragma once
#include <string>

// An empty text when the pool, the free list, the child order, the comment
// area and the current line all hold; else a description of the first fault.
std::string library_check();

// Building blocks for tests that set up a library by hand, on the open
// library: the line back to the root alone, a line of moves added (or
// followed) from the root, and a comment given in display form.
#include <cstdint>
#include <initializer_list>
#include <vector>
void stand_at_root();
// A node on a square linked under parent (the pool's own order); 0 when full.
std::uint32_t add_node(std::uint32_t parent, std::uint8_t square);
std::vector<std::uint8_t> reply_squares(std::uint32_t n);   // squares of n's child list
std::vector<std::uint8_t> line_squares();                   // squares of move_path[1..move_count]
std::uint32_t add_line(std::initializer_list<int> squares);
void set_comment(std::uint32_t node, const std::string& display_text);
// A library file built record by record.
struct file_bytes {
    std::string bytes;   // raw bytes of the file
    void record(int pos, int flags);
    void comment(const std::string& stored_text);   // end mark and pad added
};

// The checks the fuzz targets run on one input, shared with the corpus
// replay of the test suite. Each returns an empty text or the fault found.
// Needs the graphics screen up (check_screen_up, once per process).
#include <cstddef>
void check_screen_up();
// The bytes loaded as a start-up load into an empty library: invariants
// hold, and the library saved, read back and saved again is sound and the same.
std::string check_load(const std::uint8_t* data, std::size_t size);
// The bytes merged into a fixed small library: invariants hold, and every
// node that was there before is still there, unchanged.
std::string check_merge(const std::uint8_t* data, std::size_t size);

// The arenas' sizes after a reset with the default options: the tests of
// libraries that fit them rely on these.
#include "state/state.h"
constexpr int LIB_SIZE = static_cast<int>(POOL_NODES_DEFAULT);
constexpr int INFO_SIZE = static_cast<int>(INFO_BYTES_DEFAULT);
