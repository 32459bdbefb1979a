// The pane beneath the screen, with the board's frame: the current line and
// the known replies in the players' coordinates, the mode with its keys,
// and what the last operation reported beyond the status rows (pane_note).
// Shown in the surround while the user wants it (F2), else nothing of it is
// drawn and the window is the screen alone.
#pragma once

constexpr int PANE_LINES = 5;
constexpr int PANE_COLUMNS = 82;
constexpr int PANE_LINE_LINE = 0;      // "Line: 1.h8 2.i9 ..."
constexpr int PANE_REPLIES_LINE = 1;   // the cursor's point and the replies
constexpr int PANE_MODE_LINE = 2;      // the mode and its keys
constexpr int PANE_NOTE_LINE = 3;      // pane_note, over this line and the next

// Where line k of the pane has its first glyph in the surround.
constexpr int PANE_LEFT = 8;
int pane_line_top(int line);

void pane_show(int on);   // the surround on or off, drawn afresh at the next draw_pane
int pane_shown();
// Brings the frame and the pane up to date; only the lines whose text
// changed are drawn again. Nothing while the pane is not shown.
void draw_pane();
// The pane's lines as draw_pane would draw them now, each terminated.
void pane_compose(char lines[PANE_LINES][PANE_COLUMNS + 1]);
// Where a text too long for width columns is broken: at the last blank that
// lets its first part end within them, else at width; its length when it
// fits.
int text_break(const char* text, int width);
