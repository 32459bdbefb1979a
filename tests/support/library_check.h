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
void stand_at_root();
std::uint16_t add_line(std::initializer_list<int> squares);
void set_comment(std::uint16_t node, const std::string& display_text);
// A library file built record by record.
struct file_bytes {
    std::string bytes;   // raw bytes of the file
    void record(int pos, int flags);
    void comment(const std::string& stored_text);   // end mark and pad added
};
