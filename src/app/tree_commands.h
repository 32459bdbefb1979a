// The commands of the move tree and the marks as the command loop runs
// them: each asks what its operation needs to know, calls it, and shows
// what it reports.
#pragma once

// A fresh library on screen: the credit line, the reset, and the board view
// told to forget the old library's picture, in that order (the credit line
// repaints the board's row 1 from the picture still on show).
void fresh_library();

void play_command();          // Space: place_command, and a full pool said
void delete_command();        // Ctrl-D, with its two questions
void mark_command();          // M
void clear_marks_command();   // Ctrl-X, with its question
void find_mark_command();     // F
void search_command();        // S
