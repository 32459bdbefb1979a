// The panel's rows and columns by name. Every text the panel shows stands at
// one of these cells; nothing outside this header writes a row number.
#pragma once

// Row 1 runs over the top of the board: the comment of the current move,
// the credit line of a fresh library, and the debug rows' first line.
constexpr int ROW_TOP = 1;
constexpr int COL_TOP = 1;

// The text panel to the right of the board.
constexpr int COL_PANEL = 50;
constexpr int ROW_VERSION = 3;       // the program's version line
constexpr int ROW_FILE = 5;          // "File : NAME"
constexpr int ROW_MOVE = 6;          // "Move : n", and the mark at COL_MARK
constexpr int COL_MARK = 62;
constexpr int ROW_VAR = 7;           // "Var  : n of m"
constexpr int ROW_SPACE_TITLE = 9;   // "SPACE LEFT" in Update Mode
constexpr int ROW_LIB = 10;          // free nodes, and "Updated" at COL_UPDATED
constexpr int COL_UPDATED = 65;      // or one blank behind a count of more than seven digits
constexpr int ROW_INFO = 11;         // free comment bytes

// The two count rows: a read's counts of comments and marks or what it
// skipped for want of space, and the debug rows.
constexpr int ROW_COUNT_1 = 13;
constexpr int ROW_COUNT_2 = 14;

// The three message rows: what a command did, its questions and prompts.
// Row 1 also names what a question is about; the line input and the answer
// of a question go on row 2; row 3 takes a third line (a stamp, an error's
// reason, the search text).
constexpr int ROW_MESSAGE_1 = 17;
constexpr int ROW_MESSAGE_2 = 18;
constexpr int ROW_MESSAGE_3 = 19;
