// The board view.
#pragma once
#include <cstdint>

extern std::uint8_t board[241];          // '.', 'x', 'o' or '#' by square code
extern std::uint8_t board_shadow[241];   // the state last drawn at each point
extern std::uint16_t cursor_drawn_x;     // where the cursor square was last drawn
extern std::uint16_t cursor_drawn_y;
// 1 from draw_grid until the screen is cleared or closed: board cells are on show.
extern std::uint16_t grid_on_screen;

void draw_grid();
void draw_point(int column, int row, std::uint8_t state);
void draw_cursor(int column, int row, int colour);
// The screen's pixel at the centre of board column i (x) and row j (y).
int board_centre_x(int column);
int board_centre_y(int row);

// Markers on the stones, which the user turns on: none (the board as it
// always was), the last move of the line, or every stone's move number.
// Drawn in the board's two colours inside the stone; the next refresh
// brings the board up to date with the kind chosen.
constexpr int MARKERS_NONE = 0;
constexpr int MARKERS_LAST_MOVE = 1;
constexpr int MARKERS_NUMBERS = 2;
constexpr int MARKER_KINDS = 3;
extern int board_markers;
extern std::uint8_t marker_shadow[241];   // the marker last drawn at each point: 0 none, else its move number
// Rebuilds board from the current line and paints the stones and reply
// markers that changed, leaving the cursor square alone.
void draw_position();
// draw_position, then the cursor square moved to the cursor.
void draw_board();
// The pixels the board's cells cover on the screen, in both directions.
constexpr int BOARD_FIRST_PIXEL = 7;
constexpr int BOARD_LAST_PIXEL = 201;
// The board point whose cell holds screen pixel (x, y): 1 with its column
// and row set, or 0 off the board. The cells meet edge to edge, so every
// pixel from the first to the last in both directions is some point's.
int board_point_at(int x, int y, int* column, int* row);
// Forgets the picture of the library before a reset: points empty, cursor
// square at the centre. Nothing is drawn.
void board_view_forget();
// Text row 1 overlaps board row 1: repaints its stones, markers and cursor.
void repaint_board_row1();
