// The frame around the board: the columns' letters a..o under it and the
// rows' numbers 1..15 beside it, as players name the points ("h8" is the
// centre, row 1 the bottom), drawn in the surround outside the screen.
#pragma once

// Where the frame's glyphs stand in the surround: a column's letter is
// centred under the column, a row's number ends just left of the board.
int frame_letter_left(int column);
int frame_letters_top();
int frame_number_left(int row);
int frame_number_top(int row);
// Draws every letter and number into the surround; the caller has chosen
// the surround as the drawing target.
void draw_frame();
