// The rules' board and judgement: the shapes of the lines through each
// point kept up to date stone by stone, the table of what a stone on a point
// makes of a shape, and renju's fouls with the recursive check of threes.
//
// A shape is the line through a point as one side sees it: the points at
// offsets -5..-1 and 1..5 along the direction, cell i = k + 5 for k < 0 and
// k + 4 for k > 0, each 0 (empty), 1 (the side's own) or 2 (the other side's
// stone, or off the board), summed as cell value * 3^i. The point itself is
// not in it: the table answers for a stone of the side there.
#include "rules/rules.h"

#include <cstring>
#include <mutex>

namespace {

constexpr int SHAPES = 59049;   // 3^10
constexpr int CELLS = 2 * LINE_REACH + 1;   // offsets -5..5, the point in the middle

constexpr int DX[LINE_DIRECTIONS] = {1, 0, 1, -1};
constexpr int DY[LINE_DIRECTIONS] = {0, 1, 1, 1};

// What a stone of the side on the point makes of a shape.
struct line_shape {
    std::uint8_t run;           // own stones in a row through the point, with it (at most 11)
    std::uint8_t five_exact;    // points that then make exactly five with it (mask_offset bits)
    std::uint8_t five_long;     // points that then make five or more with it
    std::uint8_t fours_exact;   // fours it makes, exactly five counted as a five
    std::uint8_t fours_long;    // fours it makes, five or more counted as a five
    std::uint8_t three_ext;     // exactly: points that turn the line into a straight four
};

line_shape shape_table[SHAPES];

constexpr int cell_of_offset(int k) { return k < 0 ? k + LINE_REACH : k + LINE_REACH - 1; }

struct power_table {
    std::uint16_t of[CELLS];   // 3^cell for offsets -5..5 at index k + 5; 0 for the point itself
};
constexpr power_table make_powers() {
    power_table t = {};
    for (int k = -LINE_REACH; k <= LINE_REACH; ++k) {
        if (k == 0) continue;
        int p = 1;
        for (int i = 0; i < cell_of_offset(k); ++i) p *= 3;
        t.of[k + LINE_REACH] = static_cast<std::uint16_t>(p);
    }
    return t;
}
constexpr power_table POWERS = make_powers();

struct step_table {
    std::uint8_t to[LINE_DIRECTIONS][CELLS][256];   // to[d][k + 5][square]: the square k steps on, 0 off the board
};
constexpr step_table make_steps() {
    step_table t = {};
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        for (int k = -LINE_REACH; k <= LINE_REACH; ++k) {
            for (int square = 0; square < 256; ++square) {
                if (!is_square(square)) continue;
                int x = square_column(square) + k * DX[d];
                int y = square_row(square) + k * DY[d];
                if (x >= 1 && x <= BOARD_LINES && y >= 1 && y <= BOARD_LINES) t.to[d][k + LINE_REACH][square] = square_at(x, y);
            }
        }
    }
    return t;
}
constexpr step_table STEPS = make_steps();

struct zobrist_table {
    std::uint64_t of[2][256];
};
constexpr zobrist_table make_zobrist() {
    zobrist_table t = {};
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int s = 0; s < 2; ++s) {
        for (int square = 0; square < 256; ++square) {
            x += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            t.of[s][square] = z ^ (z >> 31);
        }
    }
    return t;
}
constexpr zobrist_table ZOBRIST = make_zobrist();

// ---------------------------------------------------------------------------
// The table of shapes, worked out on the eleven cells of a line

int run_of(const std::uint8_t* c) {
    int run = 1;
    for (int j = LINE_REACH - 1; j >= 0 && c[j] == 1; --j) ++run;
    for (int j = LINE_REACH + 1; j < CELLS && c[j] == 1; ++j) ++run;
    return run;
}

// The points of the line that a stone turns into a five with the point's
// stone, exactly or five or more.
int five_mask_of(std::uint8_t* c, int exactly) {
    int base = run_of(c);
    int mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
        int j = mask_offset(bit) + LINE_REACH;
        if (c[j] != 0) continue;
        c[j] = 1;
        int run = run_of(c);
        c[j] = 0;
        if (run > base && (exactly ? run == 5 : run >= 5)) mask |= 1 << bit;
    }
    return mask;
}

// Five points that close the same four stones (offsets k and k + 5) are one
// four, a straight four; any other five point is a four of its own.
int fours_of(int mask) {
    int fours = __builtin_popcount(static_cast<unsigned>(mask));
    for (int bit = 0; bit < 4; ++bit) {
        if ((mask & (1 << bit)) && (mask & (1 << (bit + 4)))) --fours;
    }
    return fours;
}

// 1 when the line holds four own stones in a row through the point and
// through e (cells), both ends empty and each making exactly five.
int straight_four_through(const std::uint8_t* c, int e) {
    for (int a = -3; a <= 0; ++a) {
        if (e < a || e > a + 3) continue;
        int j = a + LINE_REACH;
        if (c[j] != 1 || c[j + 1] != 1 || c[j + 2] != 1 || c[j + 3] != 1) continue;
        if (c[j - 1] != 0 || c[j + 4] != 0) continue;
        if (c[j - 2] == 1 || c[j + 5] == 1) continue;
        return 1;
    }
    return 0;
}

int three_mask_of(std::uint8_t* c) {
    int mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
        int k = mask_offset(bit);
        int j = k + LINE_REACH;
        if (c[j] != 0) continue;
        c[j] = 1;
        if (straight_four_through(c, k)) mask |= 1 << bit;
        c[j] = 0;
    }
    return mask;
}

void make_shape(int key) {
    std::uint8_t c[CELLS];
    for (int k = -LINE_REACH; k <= LINE_REACH; ++k) {
        if (k == 0) continue;
        c[k + LINE_REACH] = static_cast<std::uint8_t>((key / POWERS.of[k + LINE_REACH]) % 3);
    }
    c[LINE_REACH] = 1;
    line_shape& s = shape_table[key];
    s.run = static_cast<std::uint8_t>(run_of(c));
    s.five_exact = static_cast<std::uint8_t>(five_mask_of(c, 1));
    s.five_long = static_cast<std::uint8_t>(five_mask_of(c, 0));
    s.fours_exact = static_cast<std::uint8_t>(fours_of(s.five_exact));
    s.fours_long = static_cast<std::uint8_t>(fours_of(s.five_long));
    // A line that is already a four (or a five) is not also a three.
    s.three_ext = s.run < 5 && s.fours_exact == 0 ? static_cast<std::uint8_t>(three_mask_of(c)) : 0;
}

std::once_flag shapes_made;

void make_shapes() {
    for (int key = 0; key < SHAPES; ++key) make_shape(key);
}

// The empty board's shapes: every cell off the board blocked, for both sides.
struct empty_shapes {
    std::uint16_t of[LINE_DIRECTIONS][256];
};
constexpr empty_shapes make_empty_shapes() {
    empty_shapes t = {};
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        for (int square = 0; square < 256; ++square) {
            if (!is_square(square)) continue;
            int key = 0;
            for (int k = -LINE_REACH; k <= LINE_REACH; ++k) {
                if (k != 0 && STEPS.to[d][k + LINE_REACH][square] == 0) key += 2 * POWERS.of[k + LINE_REACH];
            }
            t.of[d][square] = static_cast<std::uint16_t>(key);
        }
    }
    return t;
}
constexpr empty_shapes EMPTY_SHAPES = make_empty_shapes();

inline const line_shape& shape_at(const rules_board* board, std::uint8_t square, int side, int direction) {
    return shape_table[board->shape[side - 1][direction][square]];
}

// The shapes of the points within reach of square, for a stone of stone put
// there (sign 1) or taken off (sign -1).
void add_to_shapes(rules_board* board, std::uint8_t square, int stone, int sign) {
    std::uint16_t* own = &board->shape[stone - 1][0][0];
    std::uint16_t* other = &board->shape[stone_other(stone) - 1][0][0];
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        for (int k = -LINE_REACH; k <= LINE_REACH; ++k) {
            if (k == 0) continue;
            // The point that has square at offset k.
            std::uint8_t p = STEPS.to[d][LINE_REACH - k][square];
            if (p == 0) continue;
            int power = POWERS.of[k + LINE_REACH];
            own[d * 256 + p] = static_cast<std::uint16_t>(own[d * 256 + p] + sign * power);
            other[d * 256 + p] = static_cast<std::uint16_t>(other[d * 256 + p] + sign * 2 * power);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

static const char* const RULE_NAMES[RULE_COUNT] = {"none", "freestyle", "standard", "renju"};

const char* rule_name(int rule) { return rule < 0 || rule >= RULE_COUNT ? "" : RULE_NAMES[rule]; }

int rule_from_name(const char* name) {
    for (int rule = 0; rule < RULE_COUNT; ++rule) {
        const char* want = RULE_NAMES[rule];
        int k = 0;
        while (want[k] != '\0' && (name[k] | 0x20) == want[k]) ++k;
        if (want[k] == '\0' && name[k] == '\0') return rule;
    }
    return -1;
}

const char* foul_name(int foul) {
    switch (foul) {
    case FOUL_DOUBLE_THREE: return "double-three";
    case FOUL_DOUBLE_FOUR: return "double-four";
    case FOUL_OVERLINE: return "overline";
    default: return "";
    }
}

// ---------------------------------------------------------------------------
// The board

void board_clear(rules_board* board) {
    std::call_once(shapes_made, make_shapes);
    std::memset(board->stone, 0, sizeof board->stone);
    std::memcpy(board->shape[0], EMPTY_SHAPES.of, sizeof EMPTY_SHAPES.of);
    std::memcpy(board->shape[1], EMPTY_SHAPES.of, sizeof EMPTY_SHAPES.of);
    board->hash = 0;
    board->stones = 0;
}

void board_place(rules_board* board, std::uint8_t square, int stone) {
    board->stone[square] = static_cast<std::uint8_t>(stone);
    board->hash ^= ZOBRIST.of[stone - 1][square];
    board->stones++;
    add_to_shapes(board, square, stone, 1);
}

void board_take_back(rules_board* board, std::uint8_t square) {
    int stone = board->stone[square];
    board->stone[square] = STONE_NONE;
    board->hash ^= ZOBRIST.of[stone - 1][square];
    board->stones--;
    add_to_shapes(board, square, stone, -1);
}

std::uint8_t board_step(std::uint8_t square, int direction, int steps) {
    if (steps < -LINE_REACH || steps > LINE_REACH) {
        int x = square_column(square) + steps * DX[direction];
        int y = square_row(square) + steps * DY[direction];
        return x >= 1 && x <= BOARD_LINES && y >= 1 && y <= BOARD_LINES ? square_at(x, y) : 0;
    }
    return STEPS.to[direction][steps + LINE_REACH][square];
}

// ---------------------------------------------------------------------------
// The judgement

int five_means_exactly(int rule, int side) {
    return rule == RULE_STANDARD || (rule == RULE_RENJU && side == STONE_BLACK);
}

void runs_through(const rules_board* board, std::uint8_t square, int side, int runs[LINE_DIRECTIONS]) {
    for (int d = 0; d < LINE_DIRECTIONS; ++d) runs[d] = shape_at(board, square, side, d).run;
}

static int is_five(int run, int exactly) { return exactly ? run == 5 : run >= 5; }

int makes_five(const rules_board* board, std::uint8_t square, int side, int rule) {
    if (rule == RULE_NONE) return 0;
    int exactly = five_means_exactly(rule, side);
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        if (is_five(shape_at(board, square, side, d).run, exactly)) return 1;
    }
    return 0;
}

int winner_after(rules_board* board, std::uint8_t square, int rule) {
    int side = board->stone[square];
    if (rule == RULE_NONE || side == STONE_NONE) return STONE_NONE;
    if (makes_five(board, square, side, rule)) return side;
    if (rule != RULE_RENJU || side != STONE_BLACK) return STONE_NONE;
    // Whether the move was a foul is asked of the board before it.
    board_take_back(board, square);
    int foul = black_foul(board, square);
    board_place(board, square, side);
    return foul != FOUL_NONE ? STONE_WHITE : STONE_NONE;
}

// A three of direction d counts when one of its extension points makes no
// five and is no foul, with the stone on square placed.
static int is_true_three(rules_board* board, std::uint8_t square, int d, int extensions) {
    for (int bit = 0; bit < 8; ++bit) {
        if (!(extensions & (1 << bit))) continue;
        std::uint8_t e = STEPS.to[d][mask_offset(bit) + LINE_REACH][square];
        if (makes_five(board, e, STONE_BLACK, RULE_RENJU)) continue;
        if (black_foul(board, e) == FOUL_NONE) return 1;
    }
    return 0;
}

int black_foul(rules_board* board, std::uint8_t square) {
    const line_shape* s[LINE_DIRECTIONS];
    for (int d = 0; d < LINE_DIRECTIONS; ++d) s[d] = &shape_at(board, square, STONE_BLACK, d);
    int fours = 0;
    int threes_possible = 0;
    int overline = 0;
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        if (s[d]->run == 5) return FOUL_NONE;
        overline |= s[d]->run > 5;
        fours += s[d]->fours_exact;
        threes_possible += s[d]->three_ext != 0;
    }
    if (overline) return FOUL_OVERLINE;
    if (fours >= 2) return FOUL_DOUBLE_FOUR;
    if (threes_possible < 2) return FOUL_NONE;
    // Only now the stone is tried on the board: each three's extension is
    // judged with it in place.
    std::uint8_t extensions[LINE_DIRECTIONS];
    for (int d = 0; d < LINE_DIRECTIONS; ++d) extensions[d] = s[d]->three_ext;
    board_place(board, square, STONE_BLACK);
    int threes = 0;
    for (int d = 0; d < LINE_DIRECTIONS && threes < 2; ++d) {
        if (extensions[d] != 0) threes += is_true_three(board, square, d, extensions[d]);
    }
    board_take_back(board, square);
    return threes >= 2 ? FOUL_DOUBLE_THREE : FOUL_NONE;
}

int forbidden_map(rules_board* board, std::uint8_t fouls[256]) {
    std::memset(fouls, 0, 256);
    int count = 0;
    for (int square = 1; square <= LAST_SQUARE; ++square) {
        if (!is_square(square) || board->stone[square] != STONE_NONE) continue;
        int foul = black_foul(board, static_cast<std::uint8_t>(square));
        fouls[square] = static_cast<std::uint8_t>(foul);
        count += foul != FOUL_NONE;
    }
    return count;
}

int move_allowed(rules_board* board, std::uint8_t square, int side, int rule) {
    if (rule != RULE_RENJU || side != STONE_BLACK) return 1;
    return black_foul(board, square) == FOUL_NONE;
}

// ---------------------------------------------------------------------------
// Shapes for the search

int five_points_mask(const rules_board* board, std::uint8_t square, int side, int direction, int exactly) {
    const line_shape& s = shape_at(board, square, side, direction);
    return exactly ? s.five_exact : s.five_long;
}

int fours_made(const rules_board* board, std::uint8_t square, int side, int exactly) {
    int fours = 0;
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        const line_shape& s = shape_at(board, square, side, d);
        fours += exactly ? s.fours_exact : s.fours_long;
    }
    return fours;
}
