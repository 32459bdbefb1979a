// The text-mode console used before graphics start: standard input and
// output, or the in-memory streams a test puts in their place. Called by the
// start-up dialogue in src/app.
#pragma once
#include <cstddef>
#include <cstdio>

extern std::FILE* con_in;    // stdin unless a test replaced it
extern std::FILE* con_out;   // stdout unless a test replaced it

void con_clear();                               // clear sequence, only on a terminal
int con_is_terminal(std::FILE* stream);         // 1 when the stream is a terminal
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text from outside the program (a name, a path through the current
// directory), printed with its control bytes escaped as ls shows them.
void con_print_shown(const char* text);
// Reads one line without its end. A longer line keeps its start and the rest is
// discarded. Returns 1, or 0 at end of input.
int con_read_line(char* buffer, std::size_t size);
extern std::size_t con_line_length;             // characters the last line kept, NULs counted
int con_wait_key();                             // one key, or -1 at end of input
