// The lines a report comes to: what an operation returned (a read's counts,
// a save's error, a search's end), as the texts the panel shows and the
// cells it shows them at. The editor draws them (show_report_lines); the
// command-line tool prints the same texts, one a line, in the same order,
// so the two can never tell a different story.
#pragma once
#include <cstdint>

constexpr int REPORT_LINES_MAX = 8;
constexpr int REPORT_TEXT_SIZE = 96;   // wider than the panel: the tool's lines are not cut

struct report_line {
    int row;                        // a ROW_ of screen/rows.h
    int column;                     // its COL_
    char text[REPORT_TEXT_SIZE];
};

// In the order they are drawn: a later line on the same row wins, as a later
// message does. A line whose text is empty clears its cell.
struct report_lines {
    int count;
    report_line line[REPORT_LINES_MAX];
};

void report_clear(report_lines* lines);
// Adds one line; past REPORT_LINES_MAX it is dropped.
void report_add(report_lines* lines, int row, int column, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Draws every line at its cell, in order.
void show_report_lines(const report_lines* lines);
