// The board view, read back from pixels.
//
// Two screens are compared with golden images of palette indices under
// tests/data/golden/. After a deliberate change to the board's look, write
// them afresh with TOVREK_REGENERATE=1 in the environment, e.g.
//   TOVREK_REGENERATE=1 ./test_board --gtest_filter='*Golden*'
// and look at the PNGs before committing them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/command_loop.h"
#include "app/tree_commands.h"
#include "state/state.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/graphics.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "support/harness.h"

namespace {

// A cleared screen with the grid, an empty library with its root on the
// centre, and the first refresh: what a new library shows. The reset's own
// row-1 line is cleared away so that only the board is on the screen.
class Board : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness_screen(), 1);
        fresh_library();
        screen_clear();
        add_or_go(CENTRE_POS);
        draw_grid();
        draw_board();
    }
    void TearDown() override { screen_close(); }
};

// What a cell shows, told apart by a few pixels around its centre:
// 'x' disc, 'o' ring stone, '.' empty cross, 'r' small ring marker,
// 'd' small dot marker, '?' anything else.
char look(int column, int row) {
    int px = 13 * column;
    int py = 13 * row;
    int centre = test_pixel(px, py);
    int diagonal1 = test_pixel(px + 1, py + 1);
    int diagonal3 = test_pixel(px + 3, py + 3);
    int arm4 = test_pixel(px, row == 15 ? py - 4 : py + 4);   // a cross arm every point has
    if (centre == 1 && diagonal1 == 1) return diagonal3 == 1 ? 'x' : 'd';
    if (centre == 1 && diagonal1 == 0 && arm4 == 1) return '.';
    if (centre == 0 && arm4 == 0 && test_pixel(px + 5, py) == 1) return 'o';
    if (centre == 0 && arm4 == 1 && test_pixel(px + 2, py) == 1) return 'r';
    return '?';
}

struct Look {
    int column, row;
    char shows;
};

// Every point shows '.' except the listed ones.
void expect_board(const std::vector<Look>& looks) {
    for (int row = 1; row <= 15; ++row)
        for (int column = 1; column <= 15; ++column) {
            char want = '.';
            for (const Look& l : looks)
                if (l.column == column && l.row == row) want = l.shows;
            EXPECT_EQ(look(column, row), want) << "point " << column << "," << row;
        }
}

bool cursor_square_at(int column, int row) {
    int l = 13 * column - 6, r = 13 * column + 6, t = 13 * row - 6, b = 13 * row + 6;
    for (int k = 0; k <= 12; ++k) {
        if (test_pixel(l + k, t) != 1 || test_pixel(l + k, b) != 1) return false;
        if (test_pixel(l, t + k) != 1 || test_pixel(r, t + k) != 1) return false;
    }
    return true;
}

using Frame = std::vector<std::uint8_t>;

Frame snapshot() {
    return Frame(&gfx_frame[0][0], &gfx_frame[0][0] + GFX_WIDTH * GFX_HEIGHT);
}

// The cells (column, row) holding pixels that differ between two frames;
// (0, 0) for a pixel outside every cell.
std::set<std::pair<int, int>> changed_cells(const Frame& before, const Frame& after) {
    std::set<std::pair<int, int>> cells;
    for (int y = 0; y < GFX_HEIGHT; ++y)
        for (int x = 0; x < GFX_WIDTH; ++x) {
            std::size_t k = static_cast<std::size_t>(y * GFX_WIDTH + x);
            if (before[k] == after[k]) continue;
            bool on_board = x >= 7 && x <= 201 && y >= 7 && y <= 201;
            cells.insert(on_board ? std::make_pair((x + 6) / 13, (y + 6) / 13) : std::make_pair(0, 0));
        }
    return cells;
}

void play(int column, int row) {
    add_or_go(board_square(column, row));
}

// Damages one pixel of a cell away from its lines and its centre.
void smudge(int column, int row) {
    gfx_frame[13 * row - 4][13 * column + 2] = 4;
}

bool smudged(int column, int row) {
    return test_pixel(13 * column + 2, 13 * row - 4) == 4;
}

// ---- A new library ---------------------------------------------------------

TEST_F(Board, NewLibraryShowsTheCentreStoneInsideTheCursor) {
    expect_board({{8, 8, 'x'}});
    EXPECT_TRUE(cursor_square_at(8, 8));
    EXPECT_EQ(cursor_drawn_x, 8);
    EXPECT_EQ(cursor_drawn_y, 8);
    EXPECT_EQ(board_shadow[CENTRE_POS], 'x');
    EXPECT_EQ(test_pixel(6, 13), 0);     // no line outside the grid
    EXPECT_EQ(test_pixel(13, 196), 0);
    EXPECT_EQ(test_pixel(195, 195), 1);
}

TEST_F(Board, GoldenNewLibrary) {
    EXPECT_EQ(test_compare_golden(TOVREK_TEST_DATA "/golden/board_new_library.png"), 0);
}

// ---- Stones, markers and their parity ------------------------------------
// root (8,8): replies (9,8) and (9,9); (9,8): replies (9,9) and (10,10);
// (9,8)-(9,9): reply (10,10). Points (9,9) and (10,10) stay markers while
// the move count changes parity.

class Markers : public Board {
protected:
    void SetUp() override {
        Board::SetUp();
        update_mode = 1;
        play(9, 8);
        play(9, 9);
        play(10, 10);
        back_one();
        back_one();
        play(10, 10);
        back_one();
        back_one();
        play(9, 9);
        back_one();
        update_mode = 0;
        ASSERT_EQ(move_count, 1);
    }
};

struct MarkerStep {
    const char* name;
    int go_column, go_row;   // 0: take a move back
    std::vector<Look> looks;
};

TEST_F(Markers, MarkersFollowTheSideToMoveAndRemovedStonesBecomeMarkers) {
    draw_board();
    expect_board({{8, 8, 'x'}, {9, 8, 'r'}, {9, 9, 'r'}});
    const MarkerStep steps[] = {
        {"to (9,8): even count, dots", 9, 8, {{8, 8, 'x'}, {9, 8, 'o'}, {9, 9, 'd'}, {10, 10, 'd'}}},
        {"to (9,9): odd count, ring", 9, 9, {{8, 8, 'x'}, {9, 8, 'o'}, {9, 9, 'x'}, {10, 10, 'r'}}},
        {"back to even: ring turns dot", 0, 0, {{8, 8, 'x'}, {9, 8, 'o'}, {9, 9, 'd'}, {10, 10, 'd'}}},
        {"back to odd: dot turns ring", 0, 0, {{8, 8, 'x'}, {9, 8, 'r'}, {9, 9, 'r'}}},
    };
    for (const MarkerStep& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.go_column == 0) {
            back_one();
        } else {
            go_child(board_square(s.go_column, s.go_row));
        }
        draw_board();
        expect_board(s.looks);
    }
}

TEST_F(Markers, GoldenStonesOfBothSidesAndMarkers) {
    go_child(board_square(9, 8));
    go_child(board_square(9, 9));
    cursor_x = 3;
    cursor_y = 12;
    draw_board();
    EXPECT_EQ(test_compare_golden(TOVREK_TEST_DATA "/golden/board_stones_and_markers.png"), 0);
}

// ---- Empty points ----------------------------------------------------------

TEST_F(Board, EmptyPointsRepaintExactlyTheGrid) {
    screen_clear();
    draw_grid();
    Frame grid = snapshot();
    // A stone on every point, then every point empty again: edge and corner
    // points must lose the arms that would leave the grid.
    for (int row = 1; row <= 15; ++row)
        for (int column = 1; column <= 15; ++column) draw_point(column, row, 'x');
    for (int row = 1; row <= 15; ++row)
        for (int column = 1; column <= 15; ++column) draw_point(column, row, '.');
    EXPECT_TRUE(changed_cells(grid, snapshot()).empty());
    EXPECT_EQ(gfx_get_color(), 1);
}

struct EdgeCase {
    const char* name;
    int column, row;
    int outside_x, outside_y;   // a pixel of the cell beyond the grid
    int inside_x, inside_y;     // a pixel of an arm that stays
};

TEST_F(Board, EdgeAndCornerCrossesHaveNoArmOutsideTheGrid) {
    const EdgeCase cases[] = {
        {"top left corner", 1, 1, 10, 13, 13, 16},   {"top left corner, up", 1, 1, 13, 10, 16, 13},
        {"bottom right corner", 15, 15, 198, 195, 195, 192},
        {"bottom right corner, down", 15, 15, 195, 198, 192, 195},
        {"left edge", 1, 8, 8, 104, 18, 104},        {"right edge", 15, 8, 200, 104, 190, 104},
        {"top edge", 8, 1, 104, 8, 104, 18},         {"bottom edge", 8, 15, 104, 200, 104, 190},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        draw_point(c.column, c.row, 'x');
        draw_point(c.column, c.row, '.');
        EXPECT_EQ(test_pixel(c.outside_x, c.outside_y), 0);
        EXPECT_EQ(test_pixel(c.inside_x, c.inside_y), 1);
    }
}

// ---- Cursor --------------------------------------------------------------

TEST_F(Board, MovingTheCursorRepaintsTheOldCellFromTheBoard) {
    cursor_x = 3;
    cursor_y = 4;
    draw_board();
    EXPECT_TRUE(cursor_square_at(3, 4));
    EXPECT_FALSE(cursor_square_at(8, 8));
    EXPECT_EQ(look(8, 8), 'x');
    EXPECT_EQ(test_pixel(98, 98), 0);   // the old square's corner is gone
    EXPECT_EQ(look(3, 4), '.');
    EXPECT_EQ(cursor_drawn_x, 3);
    EXPECT_EQ(cursor_drawn_y, 4);
}

TEST_F(Board, RefreshWithoutChangeRepaintsOnlyTheCursorCell) {
    Frame before = snapshot();
    smudge(8, 8);   // the cursor cell
    smudge(2, 2);   // an unchanged empty point
    draw_board();
    EXPECT_FALSE(smudged(8, 8));
    EXPECT_TRUE(smudged(2, 2));
    std::set<std::pair<int, int>> only_smudge = {{2, 2}};
    EXPECT_EQ(changed_cells(before, snapshot()), only_smudge);
}

TEST_F(Board, RefreshRepaintsChangedPointsMarkersAndCursorOnly) {
    update_mode = 1;
    play(9, 8);
    play(3, 3);
    back_one();   // at (9,8): the stone on (3,3) becomes a dot marker
    draw_board();
    cursor_x = 12;
    cursor_y = 12;
    Frame before = snapshot();
    smudge(3, 3);    // a marker: repainted every time
    smudge(8, 8);    // an unchanged stone
    smudge(5, 5);    // an unchanged empty point
    play(12, 12);    // the new stone (the cursor moved there too)
    draw_board();
    EXPECT_FALSE(smudged(3, 3));
    EXPECT_TRUE(smudged(8, 8));
    EXPECT_TRUE(smudged(5, 5));
    expect_board({{8, 8, 'x'}, {9, 8, 'o'}, {12, 12, 'x'}});
    EXPECT_TRUE(cursor_square_at(12, 12));
    std::set<std::pair<int, int>> cells = changed_cells(before, snapshot());
    std::set<std::pair<int, int>> allowed = {{3, 3}, {8, 8}, {5, 5}, {9, 8}, {12, 12}};
    for (const auto& cell : cells)
        EXPECT_TRUE(allowed.count(cell) == 1) << "cell " << cell.first << "," << cell.second;
    EXPECT_TRUE(cells.count({3, 3}) == 1);     // marker gone
    EXPECT_TRUE(cells.count({12, 12}) == 1);   // stone drawn
    EXPECT_EQ(gfx_get_color(), 1);
}

// ---- Text row 1 over board row 1 -------------------------------------------

class TopRow : public Board {
protected:
    // (4,1) 'o', (5,1) 'x', a ring marker on (12,1), cursor on empty (10,1).
    void SetUp() override {
        Board::SetUp();
        update_mode = 1;
        play(4, 1);
        play(5, 1);
        play(12, 1);
        back_one();
        cursor_x = 10;
        cursor_y = 1;
        draw_board();
        expect_board({{8, 8, 'x'}, {4, 1, 'o'}, {5, 1, 'x'}, {12, 1, 'r'}});
        ASSERT_TRUE(cursor_square_at(10, 1));
        board_rows = snapshot();
    }
    Frame board_rows;
};

struct TopRowCase {
    const char* name;
    const char* text;   // nullptr: clear the row only
};

TEST_F(TopRow, StonesMarkersAndCursorStayWholeUnderRowOneText) {
    const TopRowCase cases[] = {
        {"cleared row", nullptr},
        {"long text across the board", "C: a comment that runs over the whole board row and on"},
    };
    for (const TopRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text == nullptr) {
            text_cell(1, 1);
        } else {
            show_at(1, 1, "%s", c.text);
        }
        for (int column : {4, 5, 10, 12}) {
            for (int y = 13 * 1 - 6; y <= 13 * 1 + 6; ++y)
                for (int x = 13 * column - 6; x <= 13 * column + 6; ++x) {
                    std::size_t k = static_cast<std::size_t>(y * GFX_WIDTH + x);
                    ASSERT_EQ(gfx_frame[y][x], board_rows[k]) << "pixel " << x << "," << y;
                }
        }
        EXPECT_TRUE(cursor_square_at(10, 1));
        EXPECT_EQ(gfx_get_color(), 1);
    }
    // Beyond the board the text is untouched.
    std::string text = cases[1].text;
    EXPECT_EQ(test_row_text(1, 27, 40), text.substr(26));
}

TEST_F(TopRow, RowOneTextBeforeTheGridPaintsNoBoard) {
    // A new library pass: cleared screen, then the reset's row-1 line while the
    // previous board is still remembered.
    screen_clear();
    show_at(1, 1, "%s", "");
    for (int x = 0; x < 202; ++x)
        for (int y = 0; y < 202; ++y) ASSERT_EQ(test_pixel(x, y), 0) << "pixel " << x << "," << y;
}

}  // namespace
