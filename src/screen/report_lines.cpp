#include "screen/report_lines.h"

#include <cstdarg>
#include <cstdio>

#include "screen/panel.h"

void report_clear(report_lines* lines) {
    lines->count = 0;
}

void report_add(report_lines* lines, int row, int column, const char* format, ...) {
    if (lines->count >= REPORT_LINES_MAX) return;
    report_line* line = &lines->line[lines->count++];
    line->row = row;
    line->column = column;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line->text, sizeof line->text, format, args);
    va_end(args);
}

void show_report_lines(const report_lines* lines) {
    for (int k = 0; k < lines->count; ++k) {
        const report_line* line = &lines->line[k];
        if (line->text[0] == '\0') text_cell(line->row, line->column);
        else show_at(line->row, line->column, "%s", line->text);
    }
}
