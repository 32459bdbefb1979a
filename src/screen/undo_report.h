// What an undo or a redo did, as the line the panel shows: "Undone: Added
// move i9", "Redone: Deleted 5 moves", "Nothing to undo".
#pragma once

#include "screen/report_lines.h"
#include "undo/history.h"

// The step's own name ("Added move i9") into out.
void undo_step_name(const undo_report* report, char* out, int size);
void undo_report_lines(const undo_report* report, report_lines* lines);
void show_undo_report(const undo_report* report);
