// Black's forbidden points on the board: under renju, with black to move and
// the markers (F3) on, a small diagonal cross on each; otherwise the board is
// the one without them, pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/line.h"
#include "platform/graphics.h"
#include "platform/test_backend.h"
#include "rules/rules.h"
#include "screen/board.h"
#include "screen/pane.h"
#include "state/geometry.h"
#include "state/state.h"
#include "support/harness.h"

namespace {

// h8 i8 g10 g11 against a1 a3 a5 a7: g8 is a double-three for black.
const char* const LINE[] = {"a1", "i8", "a3", "g10", "a5", "g11", "a7"};

void play_line(int moves) {
    harness_fresh_dir();
    harness_open("FOULS");
    harness_keys("{ENTER}");
    for (int k = 0; k < moves; ++k) {
        cursor_to_pos(parse_square(LINE[k]));
        harness_keys(" ");
    }
}

// The pixel two down and two right of a point's centre: background on an
// empty point, the board's colour under a foul's cross.
int foul_pixel(const char* name) {
    std::uint8_t square = parse_square(name);
    return test_pixel(13 * square_column(square) + 2, 13 * square_row(square) + 2);
}

// The board's cells on the screen (the panel beside them shows the mode).
std::vector<std::uint8_t> board_copy() {
    std::vector<std::uint8_t> cells;
    for (int y = 0; y < GFX_HEIGHT; ++y)
        for (int x = 0; x <= BOARD_LAST_PIXEL; ++x) cells.push_back(gfx_frame[y][x]);
    return cells;
}

}  // namespace

TEST(FoulMarks, OnlyUnderRenjuWithBlackToMoveAndTheMarkersOn) {
    struct foul_case {
        int rule;
        int markers;
        int moves;    // of LINE after the centre
        int marked;   // g8 carries the cross
    };
    const foul_case cases[] = {
        {RULE_RENJU, MARKERS_LAST_MOVE, 7, 1},  {RULE_RENJU, MARKERS_NUMBERS, 7, 1},
        {RULE_RENJU, MARKERS_NONE, 7, 0},       {RULE_FREESTYLE, MARKERS_LAST_MOVE, 7, 0},
        {RULE_NONE, MARKERS_NUMBERS, 7, 0},     {RULE_RENJU, MARKERS_LAST_MOVE, 6, 0},   // white to move
    };
    for (const foul_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rule) + " " + std::to_string(c.markers) + " " + std::to_string(c.moves));
        play_line(c.moves);
        game_rule = c.rule;
        board_markers = c.markers;
        cursor_to_pos(parse_square("o1"));
        harness_keys("");
        EXPECT_EQ(foul_pixel("g8"), c.marked ? 1 : 0);
        EXPECT_EQ(foul_pixel("f8"), 0);   // no foul there
        game_rule = RULE_NONE;
        board_markers = MARKERS_NONE;
    }
}

// Taken back and played again, and the markers turned off: the board is the
// one that never had them.
TEST(FoulMarks, GoAgainWithTheLineAndTheMarkers) {
    play_line(7);
    cursor_to_pos(parse_square("o1"));
    harness_keys("");
    const std::vector<std::uint8_t> plain = board_copy();
    game_rule = RULE_RENJU;
    board_markers = MARKERS_LAST_MOVE;
    harness_keys("{ENTER}B");
    EXPECT_EQ(foul_pixel("g8"), 0);   // white to move
    cursor_to_pos(parse_square("a7"));
    harness_keys(" ");
    EXPECT_EQ(foul_pixel("g8"), 1);
    board_markers = MARKERS_NONE;
    cursor_to_pos(parse_square("o1"));
    harness_keys("");
    EXPECT_EQ(board_copy(), plain);
    game_rule = RULE_NONE;
}

// The rule stands in the pane before the line.
TEST(FoulMarks, ThePaneNamesTheRule) {
    play_line(2);
    pane_show(1);
    game_rule = RULE_RENJU;
    harness_keys("");
    EXPECT_EQ(test_surround_text(PANE_LEFT, pane_line_top(PANE_LINE_LINE), PANE_COLUMNS), "Line (renju): 1.h8 2.a1 3.i8");
    game_rule = RULE_NONE;
    harness_keys("");
    EXPECT_EQ(test_surround_text(PANE_LEFT, pane_line_top(PANE_LINE_LINE), PANE_COLUMNS), "Line: 1.h8 2.a1 3.i8");
}
