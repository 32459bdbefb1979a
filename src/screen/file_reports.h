// What the reads and writes of library files found, as the panel shows it
// and the command-line tool prints it: one set of texts for both.
#pragma once
#include <cstdint>

#include "screen/report_lines.h"

struct read_report;
struct write_report;

// The words "DAMAGED FILE: %s" shows for a DAMAGE_ code.
const char* damage_text(std::uint16_t code);
// The file's stamp as the panel shows it, "2026-03-01 20:15:42".
void stamp_text(std::uint16_t dos_date, std::uint16_t dos_time, char out[20]);

// A read's report: the moves read or added (row 2), the file's stamp (row
// 3), the numbers of comments and marks or what did not fit (the count
// rows), and the damage in place of the file's name (row 1), in that order.
// With fit, a line keeps to the panel's width; the tool's lines are whole.
void read_report_lines(const read_report* report, int fit, report_lines* lines);
// A write's report: "Saved n moves", or the error with the platform's reason
// below it.
void write_report_lines(const write_report* report, report_lines* lines);
// The question the save must ask first (a SAVE_ASKS_ code), "" for none.
const char* save_question_text(int question);

// The name of the file a read or write is about, on message row 1, shown
// before the work starts: it stays there while a large file is read.
void show_file_at_work(const char* name);
void show_read_report(const read_report* report);
void show_write_report(const write_report* report);
// The rows a read leaves its report on, cleared.
void clear_read_rows();
