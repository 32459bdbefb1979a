// The book engine's side of the engine protocol: one command a line from
// the manager, each answered as the protocol wants (a move as "x,y", 0-based
// from the top left, "OK", ABOUT's line, ERROR or UNKNOWN for what it cannot
// do), MESSAGE lines saying where a move came from. BOARD's lines up to DONE
// are commands of their own here, so a line is all it ever takes.
#pragma once
#include <cstdint>

struct book_options {
    int random;             // any of the book's replies, not the first
    std::uint32_t seed;     // of the random choice
    const char* engine;     // the command of the engine behind, "" for none
    const char* book_name;  // the library's file name, for ABOUT
};

void protocol_start(const book_options* options);
// Answers one line through out (called once a line of the answer, without
// its end of line). 0 after END, else 1.
int protocol_line(const char* line, void (*out)(const char* text));
// Ends the engine behind, if one was started.
void protocol_stop();
