// The mouse in the command loop: every press shows exactly what the keys
// that do the same show. Each case runs a key script and a mouse script on
// the same library and compares the screens, pixel for pixel, and the line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "platform/graphics.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "state/state.h"
#include "support/harness.h"

namespace {

// The tree of the command loop's tests, built in Update Mode and left in
// Display Mode at the root with the cursor on (7,8):
//   root (8,8) -> a (9,8) -> b (9,9) -> c (10,9)
//                                    -> d (10,10)
//              -> e (7,8)
const std::string TREE = "{ENTER}{RIGHT} {DOWN} {RIGHT} b{DOWN} bbb{LEFT}{LEFT} b{ENTER}";
// From the root in Display Mode: a, the forced b, then c; move 4.
const std::string TO_C = "{RIGHT}{RIGHT}  {RIGHT} ";

// A press of the test backend's over screen pixel (x, y).
std::string click(int x, int y) { return "{CLICK " + std::to_string(x) + "," + std::to_string(y) + "}"; }
std::string rclick(int x, int y) { return "{RCLICK " + std::to_string(x) + "," + std::to_string(y) + "}"; }
// The middle of board point (column, row).
std::string click_point(int column, int row) { return click(13 * column, 13 * row); }

struct outcome {
    std::vector<std::uint8_t> screen;
    std::vector<std::uint8_t> surround;
    int moves, pos, cx, cy, mode, changed;
    std::size_t keys_left;
};

outcome run(const std::string& setup, const std::string& script) {
    harness_fresh_dir();
    harness_open("T");
    test_set_time(1, 2, 3);
    harness_keys(setup);
    test_set_time(4, 5, 6);
    harness_keys(script);
    outcome o;
    o.screen.assign(&gfx_frame[0][0], &gfx_frame[0][0] + sizeof gfx_frame);
    o.surround.assign(&gfx_surround[0][0], &gfx_surround[0][0] + sizeof gfx_surround);
    o.moves = move_count;
    o.pos = lib_pool[the_index].pos;
    o.cx = cursor_x;
    o.cy = cursor_y;
    o.mode = update_mode;
    o.changed = modified;
    o.keys_left = test_keys_left();
    return o;
}

struct mouse_case {
    const char* what;
    std::string setup;    // keys before, the same for both
    std::string keys;     // what the keys do
    std::string mouse;    // what the mouse does instead
    int moves;            // the line's length after both
    int cx, cy;           // the cursor after both
};

void expect_same(const mouse_case& c) {
    const outcome by_keys = run(c.setup, c.keys);
    const outcome by_mouse = run(c.setup, c.mouse);
    EXPECT_EQ(by_keys.moves, c.moves) << c.what << ": the keys went elsewhere";
    EXPECT_EQ(by_keys.cx, c.cx) << c.what;
    EXPECT_EQ(by_keys.cy, c.cy) << c.what;
    EXPECT_EQ(by_mouse.moves, by_keys.moves) << c.what;
    EXPECT_EQ(by_mouse.pos, by_keys.pos) << c.what;
    EXPECT_EQ(by_mouse.cx, by_keys.cx) << c.what;
    EXPECT_EQ(by_mouse.cy, by_keys.cy) << c.what;
    EXPECT_EQ(by_mouse.mode, by_keys.mode) << c.what;
    EXPECT_EQ(by_mouse.changed, by_keys.changed) << c.what;
    EXPECT_EQ(by_mouse.keys_left, 0u) << c.what;
    EXPECT_TRUE(by_mouse.screen == by_keys.screen) << c.what << ": the screens differ";
    EXPECT_TRUE(by_mouse.surround == by_keys.surround) << c.what << ": the surrounds differ";
}

const std::string UPDATE = TREE + "{ENTER}";
const std::string AT_C = TREE + TO_C;

const mouse_case display_cases[] = {
    {"a known reply", TREE, "{RIGHT}{RIGHT} ", click_point(9, 8), 2, 9, 8},
    {"the other known reply, under the cursor", TREE, " ", click_point(7, 8), 2, 7, 8},
    {"a point that is no reply: the cursor only", TREE, "{DOWN}{DOWN} ", click_point(7, 10), 1, 7, 10},
    {"the top left pixel of a reply's cell", TREE, "{RIGHT}{RIGHT} ", click(13 * 9 - 6, 13 * 8 - 6), 2, 9, 8},
    {"the bottom right pixel of a reply's cell", TREE, "{RIGHT}{RIGHT} ", click(13 * 9 + 6, 13 * 8 + 6), 2, 9, 8},
    {"one pixel right of it is the next cell", TREE, "{RIGHT}{RIGHT}{RIGHT} ", click(13 * 9 + 7, 13 * 8), 1, 10, 8},
    {"one pixel above it is the cell above", TREE, "{RIGHT}{RIGHT}{UP} ", click(13 * 9, 13 * 8 - 7), 1, 9, 7},
    {"the board's first pixel", TREE, "{LEFT}{LEFT}{LEFT}{LEFT}{LEFT}{LEFT}{UP}{UP}{UP}{UP}{UP}{UP}{UP} ",
     click(BOARD_FIRST_PIXEL, BOARD_FIRST_PIXEL), 1, 1, 1},
    {"the last row's pixel on the screen's bottom line", TREE,
     "{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}{DOWN}{DOWN} ",
     click(BOARD_LAST_PIXEL, GFX_HEIGHT - 1), 1, 15, 15},
    {"the one forced reply plays wherever Space is pressed", TREE + "{RIGHT}{RIGHT} ", "{DOWN}{DOWN}{DOWN} ",
     click_point(9, 11), 3, 9, 9},
    {"a stone of the line: back to move 1", AT_C, "bbb", click_point(8, 8), 1, 9, 8},
    {"a stone of the line: back to move 2", AT_C, "bb", click_point(9, 8), 2, 9, 9},
    {"a stone of the line: back to move 3", AT_C, "b", click_point(9, 9), 3, 10, 9},
    {"the current move's own stone", AT_C, "", click_point(10, 9), 4, 10, 9},
    {"a stone taken back is a reply again", AT_C + "b", " ", click_point(10, 9), 4, 10, 9},
    {"back to move 1, then D: two replies, D stays", AT_C, "bbbd", click_point(8, 8) + "d", 1, 9, 8},
    {"back to a, then its forced reply from elsewhere", AT_C, "bb{RIGHT}{DOWN} ", click_point(9, 8) + click_point(10, 10), 3,
     9, 9},
    {"right click is B", AT_C, "b", rclick(13 * 2, 13 * 14), 3, 10, 9},
    {"wheel away is B", AT_C, "b", "{WHEEL-UP}", 3, 10, 9},
    {"wheel towards is D", TREE + "{RIGHT}{RIGHT} ", "d", "{WHEEL-DOWN}", 3, 9, 9},
    {"three notches away", AT_C, "bbb", "{WHEEL-UP}{WHEEL-UP}{WHEEL-UP}", 1, 9, 8},
    {"a click while the keys are shown", TREE, "{F1}{RIGHT}{RIGHT} ", "{F1}" + click_point(9, 8), 2, 9, 8},
};

const mouse_case update_cases[] = {
    {"an empty point: a new move", UPDATE, "{LEFT}{LEFT}{UP}{UP}{UP} ", click_point(5, 5), 2, 5, 5},
    {"a known reply", UPDATE, "{RIGHT}{RIGHT} ", click_point(9, 8), 2, 9, 8},
    {"a new move at a cell's edge", UPDATE, "{RIGHT}{RIGHT}{RIGHT}{DOWN}{DOWN} ", click(13 * 10 - 6, 13 * 10 + 6), 2,
     10, 10},
    {"a stone of the line", AT_C + "{ENTER}", "bbb", click_point(8, 8), 1, 9, 8},
    {"the current move's stone", AT_C + "{ENTER}", "", click_point(10, 9), 4, 10, 9},
    {"right click", AT_C + "{ENTER}", "b", rclick(13 * 15, 13 * 1), 3, 10, 9},
    {"wheel", AT_C + "{ENTER}", "b", "{WHEEL-UP}", 3, 10, 9},
};

// Off the board nothing happens, not even the time on row 18.
const mouse_case nothing_cases[] = {
    {"the panel", TREE, "", click(400, 100), 1, 7, 8},
    {"the panel in Update Mode", UPDATE, "", click(500, 150), 1, 7, 8},
    {"left of the board's first pixel", TREE, "", click(BOARD_FIRST_PIXEL - 1, 50), 1, 7, 8},
    {"above it", TREE, "", click(50, BOARD_FIRST_PIXEL - 1), 1, 7, 8},
    {"right of its last pixel", TREE, "", click(BOARD_LAST_PIXEL + 1, 50), 1, 7, 8},
    {"the surround left of the screen", TREE, "", click(-10, 50), 1, 7, 8},
    {"the surround below the screen", TREE, "", click(100, 230), 1, 7, 8},
    {"right click on the panel", AT_C, "", rclick(400, 100), 4, 10, 9},
    {"right click in the surround", AT_C, "", rclick(-5, -5), 4, 10, 9},
};

TEST(MouseCommand, DisplayModeAsTheKeys) {
    for (const mouse_case& c : display_cases) expect_same(c);
}

TEST(MouseCommand, UpdateModeAsTheKeys) {
    for (const mouse_case& c : update_cases) expect_same(c);
}

TEST(MouseCommand, OffTheBoardNothingChanges) {
    for (const mouse_case& c : nothing_cases) {
        expect_same(c);
        const outcome before = run(c.setup, "");
        const outcome after = run(c.setup, c.mouse);
        EXPECT_TRUE(after.screen == before.screen) << c.what;
    }
}

// The questions and the comment editor read keys of their own: a click
// there is no answer and no key, and leaves nothing behind for the loop.
TEST(MouseCommand, DialoguesNeverHearTheMouse) {
    const mouse_case cases[] = {
        {"the delete questions", AT_C + "{ENTER}bb", "{CTRL-D}n", "{CTRL-D}" + click_point(9, 9) + "{WHEEL-UP}n", 2, 9,
         9},
        {"the comment editor", AT_C + "{ENTER}", "eab{ESC}", "e" + click_point(3, 3) + "a" + rclick(20, 20) + "b{ESC}",
         4, 10, 9},
    };
    for (const mouse_case& c : cases) expect_same(c);
}

// Where a script runs out, the read waiting for the next key has the mouse
// taken only when it is the command loop's own.
TEST(MouseCommand, TakenOnlyForTheCommandKey) {
    const struct {
        const char* what;
        std::string keys;
        int taken;
    } cases[] = {
        {"the command loop waits", AT_C, 1},
        {"the delete question waits", AT_C + "{ENTER}bb{CTRL-D}", 0},
        {"the comment editor waits", AT_C + "{ENTER}e", 0},
        {"the keys are shown", AT_C + "{F1}", 1},
        {"the search prompt waits", AT_C + "s", 0},
    };
    for (const auto& c : cases) {
        harness_fresh_dir();
        harness_open("T");
        harness_keys(c.keys);
        EXPECT_EQ(test_mouse_taken(), c.taken) << c.what;
    }
}

TEST(BoardPointAt, PixelsToPoints) {
    struct pixel_case {
        int x, y;
        int on, column, row;
    } cases[] = {
        {BOARD_FIRST_PIXEL, BOARD_FIRST_PIXEL, 1, 1, 1},
        {BOARD_FIRST_PIXEL - 1, BOARD_FIRST_PIXEL, 0, 0, 0},
        {BOARD_FIRST_PIXEL, BOARD_FIRST_PIXEL - 1, 0, 0, 0},
        {19, 19, 1, 1, 1},
        {20, 19, 1, 2, 1},
        {104, 104, 1, 8, 8},
        {98, 110, 1, 8, 8},
        {97, 111, 1, 7, 9},
        {BOARD_LAST_PIXEL, BOARD_LAST_PIXEL, 1, 15, 15},
        {BOARD_LAST_PIXEL + 1, 100, 0, 0, 0},
        {100, BOARD_LAST_PIXEL + 1, 0, 0, 0},
        {-13, 13, 0, 0, 0},
        {400, 100, 0, 0, 0},
    };
    for (const pixel_case& c : cases) {
        int column = 0;
        int row = 0;
        EXPECT_EQ(board_point_at(c.x, c.y, &column, &row), c.on) << c.x << "," << c.y;
        if (!c.on) continue;
        EXPECT_EQ(column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
}

}  // namespace
