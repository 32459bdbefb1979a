// Text that came from outside the program (a name from the command line, a
// path with the current directory in it, a word read from a file) as it is
// printed on a terminal: control bytes could set the terminal's title, move
// its cursor or worse, so they are shown escaped, as ls shows file names.
#pragma once
#include <cstddef>

// Bytes text takes escaped, the end not counted.
std::size_t escaped_length(const char* text);
// text into out, which holds escaped_length(text) + 1 bytes at least: each
// control byte (0x00-0x1F and 0x7F) as a backslash and three octal digits
// (ESC as \033), a backslash as two; every other byte, UTF-8 among them, as
// it is. Returns out.
char* escape_controls(const char* text, char* out);
// A copy of text escaped so, to be given back with std::free; null when the
// memory for it could not be had.
char* escaped_copy(const char* text);
