// What the commands of the move tree and the comments report, drawn on the
// panel: each report as the lines it comes to (report_lines), the comment
// editor's rows, and a hit of F and S on the board and the status rows.
#pragma once
#include <cstdint>

#include "comments/marks.h"
#include "library/delete.h"
#include "screen/report_lines.h"

// The credit line of a fresh library on row 1, drawn before the reset.
void show_credit_line();

// Playing a square: the two lines of a full pool, nothing else.
void move_report_lines(int result, report_lines* lines);
void show_move_report(int result);

void delete_report_lines(const delete_report* report, report_lines* lines);
void show_delete_report(const delete_report* report);

void show_mark_report(int result);                  // toggle_mark's result
void show_marks_report(const marks_report* report); // Ctrl-X's

// A hit of a walk: the board, the move row, the Var row left empty and the
// comment row.
void show_hit();
void show_no_more_marks();
void show_search_prompt();
void show_search_text(const char* text);   // as typed
void show_search_stopped();                // the user stayed at a hit
void show_no_more_comments();

// The comment editor.
void show_no_comment_space();
void show_edit_max(int edit_max);
// Row 1 with the text and the shaded cursor at position pos, then the Pos row.
void show_edit_rows(int pos);
void show_comment_outcome(int outcome);    // comment_edit_end's result
void show_compacting();
void show_comment_store(int stored);       // comment_write_end's result
