// The board's coordinates in the surround. Every position follows from the
// board view's own centres (board_centre_x, board_centre_y) moved by where
// the screen sits in the surround; the names are the players' (square_name).
#include "screen/frame.h"


#include "platform/graphics.h"
#include "screen/board.h"
#include "state/geometry.h"

// A glyph's ink is its columns 0..6 and rows 0..6: centred on a point when
// its top left is three pixels up and left of it. The numbers stand left of
// the screen, in the surround's margin, since the screen's own pixels left
// of the board are the screen's.
constexpr int GLYPH_CENTRE = 3;
constexpr int GLYPH_WIDTH = 8;
// Between the board's edge and the frame's glyphs.
constexpr int FRAME_GAP = 2;

int frame_letter_left(int column) { return GFX_SCREEN_LEFT + board_centre_x(column) - GLYPH_CENTRE; }

int frame_letters_top() { return GFX_SCREEN_TOP + GFX_HEIGHT + FRAME_GAP; }

// The number of row j (from the top) is 16 - j, in one or two glyphs whose
// ink ends FRAME_GAP pixels left of the screen (a glyph's column 7 is blank).
int frame_number_left(int row) {
    int glyphs = BOARD_LINES + 1 - row >= 10 ? 2 : 1;
    return GFX_SCREEN_LEFT - FRAME_GAP - glyphs * GLYPH_WIDTH + 1;
}

int frame_number_top(int row) { return GFX_SCREEN_TOP + board_centre_y(row) - GLYPH_CENTRE; }

void draw_frame() {
    gfx_set_color(1);
    char name[4];
    for (int column = 1; column <= BOARD_LINES; ++column) {
        square_name(square_at(column, BOARD_LINES), name);
        name[1] = '\0';   // the letter alone
        gfx_text(frame_letter_left(column), frame_letters_top(), name);
    }
    for (int row = 1; row <= BOARD_LINES; ++row) {
        square_name(square_at(1, row), name);
        gfx_text(frame_number_left(row), frame_number_top(row), name + 1);   // the number alone
    }
}
