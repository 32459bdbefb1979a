// The board view: grid, stones of the current line, reply markers and the
// cursor square, drawn incrementally against board_shadow.
#include "screen/board.h"

#include "rules/rules.h"

#include "state/geometry.h"
#include "state/state.h"
#include "platform/graphics.h"

std::uint8_t board[241];
std::uint8_t board_shadow[241];
std::uint16_t cursor_drawn_x = 8;
std::uint16_t cursor_drawn_y = 8;
std::uint16_t grid_on_screen = 0;
int board_markers = MARKERS_NONE;
std::uint8_t marker_shadow[241];
// The marker each point should carry now, built with board.
static std::uint8_t marker_wanted[241];

// ---------------------------------------------------------------------------
// Geometry
// Point (i, j) is centred on (13i, 13j) and owns the 13 x 13 cell around it.

constexpr int PITCH = 13;
constexpr int HALF_CELL = 6;
static_assert(BOARD_FIRST_PIXEL == PITCH - HALF_CELL && BOARD_LAST_PIXEL == PITCH * BOARD_LINES + HALF_CELL);

int board_centre_x(int column) { return PITCH * column; }
int board_centre_y(int row) { return PITCH * row; }

int board_point_at(int x, int y, int* column, int* row) {
    if (x < BOARD_FIRST_PIXEL || x > BOARD_LAST_PIXEL || y < BOARD_FIRST_PIXEL || y > BOARD_LAST_PIXEL) return 0;
    *column = (x - BOARD_FIRST_PIXEL) / PITCH + 1;
    *row = (y - BOARD_FIRST_PIXEL) / PITCH + 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Grid and points

void draw_grid() {
    for (int k = 1; k <= BOARD_LINES; ++k) gfx_line(PITCH, PITCH * k, PITCH * BOARD_LINES, PITCH * k);
    for (int k = 1; k <= BOARD_LINES; ++k) gfx_line(PITCH * k, PITCH, PITCH * k, PITCH * BOARD_LINES);
    grid_on_screen = 1;
}

// The grid lines inside one cell; edge points lose the arm that would leave
// the grid.
static void draw_cross(int column, int row, int px, int py) {
    int left = column == 1 ? px : px - HALF_CELL;
    int right = column == BOARD_LINES ? px : px + HALF_CELL;
    int top = row == 1 ? py : py - HALF_CELL;
    int bottom = row == BOARD_LINES ? py : py + HALF_CELL;
    gfx_line(left, py, right, py);
    gfx_line(px, top, px, bottom);
}

static void draw_disc(int px, int py, int radius) {
    gfx_fill_solid(1);
    gfx_fill_ellipse(px, py, radius, radius);
}

static void draw_ring(int px, int py, int radius) {
    draw_disc(px, py, radius);
    gfx_fill_empty();
    gfx_fill_ellipse(px, py, radius - 1, radius - 1);
}

// A reply marker shows the side to play it: a small ring for the second
// player (odd move_count), a small dot for the first.
static void draw_marker(int px, int py) {
    if (move_count % 2 == 1) {
        draw_ring(px, py, 3);
    } else {
        draw_disc(px, py, 3);
    }
}

void draw_point(int column, int row, std::uint8_t state) {
    int px = PITCH * column;
    int py = PITCH * row;
    gfx_fill_empty();
    gfx_bar(px - HALF_CELL, py - HALF_CELL, px + HALF_CELL, py + HALF_CELL);
    gfx_set_color(1);
    if (state == '.') {
        draw_cross(column, row, px, py);
    } else if (state == 'x') {
        draw_disc(px, py, HALF_CELL);
    } else if (state == 'o') {
        draw_ring(px, py, HALF_CELL);
    } else {
        draw_cross(column, row, px, py);
        draw_marker(px, py);
    }
}

void draw_cursor(int column, int row, int colour) {
    int left = PITCH * column - HALF_CELL;
    int right = PITCH * column + HALF_CELL;
    int top = PITCH * row - HALF_CELL;
    int bottom = PITCH * row + HALF_CELL;
    gfx_set_color(colour);
    gfx_line(left, top, right, top);
    gfx_line(left, bottom, right, bottom);
    gfx_line(left, top, left, bottom);
    gfx_line(right, top, right, bottom);
}

// ---------------------------------------------------------------------------
// Markers on the stones
// Ink is the colour the stone does not have: the background on a disc,
// colour 1 inside a ring. The move numbers use a face of their own, three
// pixels wide and five high, so three digits fit across a stone.

constexpr std::uint8_t LAST_MOVE_MARK = 255;   // above every move number
constexpr std::uint8_t FOUL_MARK = 254;        // black may not play here (renju)
constexpr int DIGIT_WIDTH = 3;
constexpr int DIGIT_HEIGHT = 5;
static const char* const digit_face[10][DIGIT_HEIGHT] = {
    {"XXX", "X.X", "X.X", "X.X", "XXX"}, {".X.", "XX.", ".X.", ".X.", "XXX"},
    {"XX.", "..X", ".X.", "X..", "XXX"}, {"XX.", "..X", ".X.", "..X", "XX."},
    {"X.X", "X.X", "XXX", "..X", "..X"}, {"XXX", "X..", "XX.", "..X", "XX."},
    {".XX", "X..", "XXX", "X.X", "XXX"}, {"XXX", "..X", ".X.", ".X.", ".X."},
    {"XXX", "X.X", "XXX", "X.X", "XXX"}, {"XXX", "X.X", "XXX", "..X", "XX."},
};

static void use_ink(int on_disc) {
    if (on_disc) gfx_fill_empty();
    else gfx_fill_solid(1);
}

static void draw_digit(int left, int top, int digit) {
    for (int r = 0; r < DIGIT_HEIGHT; ++r) {
        for (int c = 0; c < DIGIT_WIDTH; ++c) {
            if (digit_face[digit][r][c] == 'X') gfx_bar(left + c, top + r, left + c, top + r);
        }
    }
}

// The number centred on the point, a pixel apart between digits. Inside a
// ring a box one pixel wider on each side is cleared first, so the digits
// never touch the ring: three digits open its sides, as in "(108)".
static void draw_move_number(int px, int py, int number, int on_disc) {
    int digits = number >= 100 ? 3 : number >= 10 ? 2 : 1;
    int width = digits * (DIGIT_WIDTH + 1) - 1;
    int left = px - width / 2;
    int top = py - DIGIT_HEIGHT / 2;
    if (!on_disc) {
        gfx_fill_empty();
        gfx_bar(left - 1, top, left + width, top + DIGIT_HEIGHT - 1);
    }
    use_ink(on_disc);
    for (int k = digits - 1, divisor = 1; k >= 0; --k, divisor *= 10)
        draw_digit(left + k * (DIGIT_WIDTH + 1), top, number / divisor % 10);
}

// The last move: a square of five by five pixels in the middle of the stone.
static void draw_last_move_mark(int px, int py, int on_disc) {
    use_ink(on_disc);
    gfx_bar(px - 2, py - 2, px + 2, py + 2);
}

// Black's forbidden point: a small diagonal cross over the point, in the
// board's colour on an empty point and in the background on a reply's dot.
static void draw_foul_mark(int px, int py, int on_dot) {
    if (on_dot) gfx_fill_empty();
    else gfx_fill_solid(1);
    for (int d = -2; d <= 2; ++d) {
        gfx_bar(px + d, py + d, px + d, py + d);
        gfx_bar(px + d, py - d, px + d, py - d);
    }
}

// Draws over the stone draw_point left at (column, row) the marker it
// carries; nothing for a point without one.
static void draw_stone_marker(int column, int row) {
    std::uint8_t q = square_at(column, row);
    std::uint8_t mark = marker_shadow[q];
    if (mark == 0) return;
    int on_disc = board_shadow[q] == 'x';
    if (mark == FOUL_MARK) draw_foul_mark(PITCH * column, PITCH * row, board_shadow[q] == '#' && move_count % 2 == 0);
    else if (mark == LAST_MOVE_MARK) draw_last_move_mark(PITCH * column, PITCH * row, on_disc);
    else draw_move_number(PITCH * column, PITCH * row, mark, on_disc);
    gfx_set_color(1);
}

// Under renju with black to move, the points where black may not play, as
// the rules judge the line's position; none on a line that holds a square
// twice (it is no position of the game).
static void mark_fouls() {
    if (game_rule != RULE_RENJU || move_count % 2 != 0) return;
    static rules_board position;
    board_clear(&position);
    for (int k = 1; k <= move_count; ++k) {
        std::uint8_t square = lib_pool[move_path[k]].pos;
        if (!is_square(square) || position.stone[square] != STONE_NONE) return;
        board_place(&position, square, k % 2 == 1 ? STONE_BLACK : STONE_WHITE);
    }
    static std::uint8_t fouls[256];
    if (forbidden_map(&position, fouls) == 0) return;
    for (int q = 1; q <= 240; ++q)
        if (is_square(static_cast<std::uint8_t>(q)) && fouls[q] != FOUL_NONE) marker_wanted[q] = FOUL_MARK;
}

static void build_markers() {
    for (int q = 0; q <= 240; ++q) marker_wanted[q] = 0;
    if (board_markers == MARKERS_NONE) return;
    mark_fouls();
    if (board_markers == MARKERS_LAST_MOVE && move_count > 0) marker_wanted[lib_pool[move_path[move_count]].pos] = LAST_MOVE_MARK;
    if (board_markers != MARKERS_NUMBERS) return;
    for (int k = 1; k <= move_count; ++k) marker_wanted[lib_pool[move_path[k]].pos] = static_cast<std::uint8_t>(k);
}

// ---------------------------------------------------------------------------
// Incremental refresh

static void build_board() {
    for (int q = 1; q <= 240; ++q) board[q] = '.';
    for (int k = 1; k <= move_count; ++k) board[lib_pool[move_path[k]].pos] = (k % 2 == 1) ? 'x' : 'o';
    for (std::uint32_t c = lib_pool[the_index].child; c != 0; c = lib_pool[c].sibling) board[lib_pool[c].pos] = '#';
}

// Markers are repainted every time: their look follows the parity of
// move_count, which changes while the point stays '#'.
static void paint_changed_points() {
    for (int row = 1; row <= BOARD_LINES; ++row) {
        for (int column = 1; column <= BOARD_LINES; ++column) {
            int q = square_at(column, row);
            if (board_shadow[q] != board[q] || board[q] == '#' || marker_shadow[q] != marker_wanted[q]) {
                board_shadow[q] = board[q];
                marker_shadow[q] = marker_wanted[q];
                draw_point(column, row, board[q]);
                draw_stone_marker(column, row);
            }
        }
    }
}

static void move_cursor_square() {
    draw_cursor(cursor_drawn_x, cursor_drawn_y, gfx_max_color());
    draw_point(cursor_drawn_x, cursor_drawn_y, board[square_at(cursor_drawn_x, cursor_drawn_y)]);
    draw_stone_marker(cursor_drawn_x, cursor_drawn_y);
    cursor_drawn_x = cursor_x;
    cursor_drawn_y = cursor_y;
    draw_cursor(cursor_drawn_x, cursor_drawn_y, 1);
}

void draw_position() {
    build_board();
    build_markers();
    paint_changed_points();
}

void draw_board() {
    draw_position();
    move_cursor_square();
}

// A fresh library: every point as empty and the cursor square as at the
// centre, so the next refresh paints what differs from an empty board.
void board_view_forget() {
    for (int q = 1; q <= 240; ++q) {
        board[q] = '.';
        board_shadow[q] = '.';
        marker_shadow[q] = 0;
    }
    cursor_drawn_x = 8;
    cursor_drawn_y = 8;
}

// ---------------------------------------------------------------------------
// Text row 1 against board row 1
// The band of text row 1 covers the upper pixel rows of board row 1. Empty
// crosses there lie below the band; stones, markers and the cursor square do
// not, so they are painted again from what the screen should show. Before the
// grid is drawn (the credit line of a reset) there is no board to keep.

void repaint_board_row1() {
    if (!grid_on_screen) return;
    for (int column = 1; column <= BOARD_LINES; ++column) {
        std::uint8_t state = board_shadow[square_at(column, 1)];
        if (state == '.') continue;
        draw_point(column, 1, state);
        draw_stone_marker(column, 1);
    }
    if (cursor_drawn_y == 1) {
        draw_point(cursor_drawn_x, 1, board_shadow[square_at(cursor_drawn_x, 1)]);
        draw_stone_marker(cursor_drawn_x, 1);
        draw_cursor(cursor_drawn_x, 1, 1);
    }
}
