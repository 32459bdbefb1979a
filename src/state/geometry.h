// The board's geometry: the square code every move is kept as, its column
// and row, the players' "h8" notation, and the eight symmetries of the board
// about its centre. Everything here is constexpr and inline, since the
// position index and the readers call it once a node; the one table (the
// square under each symmetry) is made by the compiler.
//
// A square is column x and row y, both 1..15, kept as one byte x + 16*(y-1):
// column 1 is the left edge and row 1 the top of the board as drawn, the
// centre (8, 8) is 120. Codes whose column is 0 (16, 32, ...) and those above
// 239 are no square; 0 stands for "no square" wherever a square is answered.
#pragma once
#include <cstdint>

constexpr int BOARD_LINES = 15;             // columns and rows 1..15
constexpr int CENTRE_LINE = 8;              // the centre's column and row
constexpr std::uint8_t CENTRE_POS = 120;    // the square code of the centre
constexpr int LAST_SQUARE = 239;            // o1's code, the highest of a square

// ---------------------------------------------------------------------------
// Square code <-> column and row. Both are defined for every code 0..255, a
// code that is no square too: its column may be 0 and its row 16.

constexpr int square_column(int square) { return square & 15; }
constexpr int square_row(int square) { return square / 16 + 1; }
constexpr std::uint8_t square_at(int column, int row) { return static_cast<std::uint8_t>(column + 16 * (row - 1)); }
constexpr int is_square(int square) { return square >= 1 && square <= LAST_SQUARE && (square & 15) != 0; }

static_assert(square_at(CENTRE_LINE, CENTRE_LINE) == CENTRE_POS);
static_assert(square_at(BOARD_LINES, BOARD_LINES) == LAST_SQUARE);

// ---------------------------------------------------------------------------
// The players' notation: the column's letter a..o from the left, then the
// row's number 1..15 counted from the bottom of the board as drawn; the
// centre is "h8", the top left corner "a15".

// The name of a square into out, terminated (three characters at most). A
// code that is no square gets the same arithmetic: 16 is "`14", 255 "o0".
constexpr void square_name(std::uint8_t square, char out[4]) {
    int number = 16 - square_row(square);
    int k = 0;
    out[k++] = static_cast<char>('a' + square_column(square) - 1);
    if (number >= 10) out[k++] = static_cast<char>('0' + number / 10);
    out[k++] = static_cast<char>('0' + number % 10);
    out[k] = '\0';
}

// The square a name gives: a letter a..o (A..O alike), then 1..15 with no
// leading zero and nothing after it. 0 for anything else.
constexpr std::uint8_t parse_square(const char* name) {
    char letter = name[0];
    if (letter >= 'A' && letter <= 'O') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'o') return 0;
    const char* digits = name + 1;
    if (digits[0] < '1' || digits[0] > '9') return 0;
    int number = digits[0] - '0';
    if (digits[1] != '\0') {
        if (digits[1] < '0' || digits[1] > '9' || digits[2] != '\0') return 0;
        number = number * 10 + (digits[1] - '0');
    }
    if (number > BOARD_LINES) return 0;
    return square_at(letter - 'a' + 1, 16 - number);
}

// ---------------------------------------------------------------------------
// The eight symmetries of the board about its centre, numbered 0..7 in the
// order of symmetry_name. Turns are clockwise on the board as drawn.

constexpr int SYMMETRIES = 8;
constexpr int SYM_AS_PLAYED = 0;

// Each symmetry maps (u, v) = (column - 8, row - 8) to
// (uu * u + uv * v, vu * u + vv * v).
struct symmetry_matrix {
    int uu, uv, vu, vv;
};
inline constexpr symmetry_matrix SYMMETRY_MATRIX[SYMMETRIES] = {
    {1, 0, 0, 1},  {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0},
    {-1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 1, 0},   {0, -1, -1, 0},
};

inline constexpr const char* SYMMETRY_NAMES[SYMMETRIES] = {
    "as played",           "turned 90",           "turned 180",         "turned 270",
    "mirrored left-right", "mirrored top-bottom", "mirrored on a15-o1", "mirrored on a1-o15",
};

// How a line stands to another: "as played", "turned 90", "mirrored
// left-right", ...; "" for a number that is no symmetry.
constexpr const char* symmetry_name(int symmetry) {
    return symmetry < 0 || symmetry >= SYMMETRIES ? "" : SYMMETRY_NAMES[symmetry];
}

struct symmetry_squares {
    std::uint8_t of[SYMMETRIES][256];   // of[s][square]: the square under s, 0 for no square
};

constexpr symmetry_squares make_symmetry_squares() {
    symmetry_squares t = {};
    for (int s = 0; s < SYMMETRIES; ++s) {
        const symmetry_matrix& m = SYMMETRY_MATRIX[s];
        for (int square = 0; square < 256; ++square) {
            if (!is_square(square)) continue;
            int u = square_column(square) - CENTRE_LINE;
            int v = square_row(square) - CENTRE_LINE;
            t.of[s][square] = square_at(m.uu * u + m.uv * v + CENTRE_LINE, m.vu * u + m.vv * v + CENTRE_LINE);
        }
    }
    return t;
}

inline constexpr symmetry_squares SYMMETRIC_SQUARES = make_symmetry_squares();

// The square a square goes to under the symmetry; 0 for a code that is no
// square and for a number that is no symmetry.
constexpr std::uint8_t symmetric_square(int symmetry, std::uint8_t square) {
    return symmetry < 0 || symmetry >= SYMMETRIES ? 0 : SYMMETRIC_SQUARES.of[symmetry][square];
}

// The symmetry that undoes s: each is a turn or a mirror, so its matrix's
// transpose is its inverse. -1 for a number that is no symmetry.
constexpr int symmetry_inverse(int s) {
    if (s < 0 || s >= SYMMETRIES) return -1;
    const symmetry_matrix& m = SYMMETRY_MATRIX[s];
    for (int t = 0; t < SYMMETRIES; ++t) {
        const symmetry_matrix& n = SYMMETRY_MATRIX[t];
        if (n.uu == m.uu && n.uv == m.vu && n.vu == m.uv && n.vv == m.vv) return t;
    }
    return -1;
}

static_assert(symmetric_square(1, square_at(9, 8)) == square_at(8, 9), "turned 90: i8 goes to h7");
static_assert(symmetry_inverse(1) == 3 && symmetry_inverse(3) == 1 && symmetry_inverse(6) == 6, "turns undo each other");
static_assert(symmetric_square(6, square_at(15, 1)) == square_at(1, 15), "mirrored on a15-o1");
