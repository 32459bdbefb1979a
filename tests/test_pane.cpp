// The frame of coordinates and the pane beneath the screen, read back from
// the surround, and the markers on the stones (F2, F3), read back from the
// screen: with the markers off the screen is the one without them, pixel for
// pixel, whatever happened while they were on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "library/line.h"
#include "platform/graphics.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "screen/pane.h"
#include "screen/status.h"
#include "state/geometry.h"
#include "state/state.h"
#include "support/harness.h"

namespace {

// Puts the cursor on a point by its name and presses Space there.
void play_at(const char* name) {
    cursor_to_pos(parse_square(name));
    harness_keys(" ");
}

// Plays the points named, blank-separated, in turn.
void play_all(const char* names) {
    std::string list = names;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(' ', at);
        if (end == std::string::npos) end = list.size();
        if (end > at) play_at(list.substr(at, end - at).c_str());
        at = end + 1;
    }
}

// The library PANE, saved, and open in Display Mode at the root:
//   h8 i9 j10 k11   (j10 marked, k11 commented "main line")
//   h8 i9 h10
//   h8 g9 i9 h10    \ the same position
//   h8 h10 i9 g9    /
void make_fixture() {
    harness_fresh_dir();
    show_index = 0;
    harness_open("PANE");
    harness_keys("{ENTER}");
    const char* const lines[][3] = {{"i9", "j10", "k11"}, {"i9", "h10", nullptr}, {"g9", "i9", "h10"}, {"h10", "i9", "g9"}};
    for (const auto& line : lines) {
        line_to_root();
        for (const char* move : line) {
            if (move == nullptr) break;
            play_at(move);
            if (std::strcmp(move, "j10") == 0) harness_keys("m");
            if (std::strcmp(move, "k11") == 0) harness_keys("emain line{ENTER}");
        }
    }
    line_to_root();
    cursor_to_pos(CENTRE_POS);
    harness_keys("{CTRL-S}{ENTER}");
    ASSERT_EQ(update_mode, 0);
}

// Opens PANE again as a new library pass does, the frame and pane shown.
void reopen(int pane_on) {
    harness_open("PANE");
    pane_show(pane_on);
    harness_keys("");
}

std::string pane_line(int k) {
    return test_surround_text(PANE_LEFT, pane_line_top(k), PANE_COLUMNS);
}

std::vector<std::uint8_t> screen_copy() {
    return std::vector<std::uint8_t>(&gfx_frame[0][0], &gfx_frame[0][0] + GFX_WIDTH * GFX_HEIGHT);
}

// ---------------------------------------------------------------------------
// The frame

TEST(Frame, LettersUnderTheBoardAndNumbersBesideIt) {
    make_fixture();
    reopen(1);
    // The screen sits at (24, 8); column i is centred on x = 13 i, row j on
    // y = 13 j; a glyph is centred when its top left is 3 up and left.
    const char letters[] = "abcdefghijklmno";
    for (int column = 1; column <= 15; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(test_surround_text(24 + 13 * column - 3, 210, 1), std::string(1, letters[column - 1]));
    }
    struct number_case {
        int row;
        int left;
        const char* text;
    };
    // Two digits end two pixels before the screen, one digit too.
    const number_case numbers[] = {{1, 7, "15"}, {6, 7, "10"}, {7, 15, "9"}, {8, 15, "8"}, {15, 15, "1"}};
    for (const number_case& n : numbers) {
        SCOPED_TRACE(n.row);
        EXPECT_EQ(test_surround_text(n.left, 8 + 13 * n.row - 3, 2), n.text);
    }
    // Nothing of the numbers reaches into the screen's place.
    for (int y = 0; y < GFX_SCREEN_TOP + GFX_HEIGHT; ++y)
        for (int x = 22; x < 24; ++x) EXPECT_EQ(test_surround_pixel(x, y), 0) << x << "," << y;
}

// ---------------------------------------------------------------------------
// The pane's text

struct pane_case {
    const char* name;
    const char* plays;   // points played first
    const char* keys;    // then these keys
    const char* line;
    const char* replies;
    const char* mode;
};

// Replies stand in the library's order, by square code: the top row first.
TEST(Pane, ShowsTheLineTheRepliesAndTheMode) {
    const char* const display = "Display Mode: Space plays a known reply | Enter: Update Mode";
    const char* const update = "Update Mode: Space plays or adds a move | E comment | M mark | Enter: Display Mode";
    const pane_case cases[] = {
        {"the root", "", "", "Line: 1.h8", "Cursor h8    Replies: h10 g9 i9", display},
        {"cursor on no reply", "", "{UP}", "Line: 1.h8", "Cursor h9    Replies: h10 g9 i9", display},
        {"cursor on a reply", "", "{RIGHT}{UP}", "Line: 1.h8", "Cursor i9    Replies: h10 g9 [i9]", display},
        {"two moves", "i9", "", "Line: 1.h8 2.i9", "Cursor i9    Replies: h10 j10", display},
        {"the forced line", "i9 j10", "D", "Line: 1.h8 2.i9 3.j10 4.k11", "Cursor k11   No known reply", display},
        {"back", "i9 j10", "DB", "Line: 1.h8 2.i9 3.j10", "Cursor k11   Replies: [k11]", display},
        {"Update Mode", "", "{ENTER}", "Line: 1.h8", "Cursor h8    Replies: h10 g9 i9", update},
        {"a move added", "", "{ENTER}{LEFT}{LEFT} ", "Line: 1.h8 2.f8", "Cursor f8    No known reply", update},
        {"the same position", "g9 i9 h10", "T", "Line: 1.h8 2.h10 3.i9 4.g9", "Cursor g9    No known reply", display},
        {"a search stopped at its hit", "", "Smain{ENTER}N", "Line: 1.h8 2.i9 3.j10 4.k11", "Cursor h8    No known reply",
         display},
        {"a mark found", "", "FN", "Line: 1.h8 2.i9 3.j10", "Cursor h8    Replies: k11", display},
    };
    for (const pane_case& c : cases) {
        SCOPED_TRACE(c.name);
        make_fixture();
        reopen(1);
        play_all(c.plays);
        harness_keys(c.keys);
        EXPECT_EQ(pane_line(PANE_LINE_LINE), c.line);
        EXPECT_EQ(pane_line(PANE_REPLIES_LINE), c.replies);
        EXPECT_EQ(pane_line(PANE_MODE_LINE), c.mode);
        EXPECT_EQ(pane_line(PANE_NOTE_LINE), "");
    }
}

// A merge puts the line on the first move it added; a new pass over the
// library shows its root again.
TEST(Pane, FollowsAMergeAndANewLibrary) {
    make_fixture();
    // A table with one more reply to the root: h8 h7.
    harness_open("MORE");
    harness_keys("{ENTER}{DOWN} {CTRL-S}");
    reopen(1);
    harness_keys("{ENTER}{CTRL-A}yMORE{ENTER}");
    EXPECT_EQ(pane_line(PANE_LINE_LINE), "Line: 1.h8 2.h7");
    EXPECT_EQ(pane_line(PANE_REPLIES_LINE), "Cursor h7    No known reply");
    harness_keys("B");
    EXPECT_EQ(pane_line(PANE_REPLIES_LINE), "Cursor h7    Replies: h10 g9 i9 [h7]");
    harness_open("PANE");
    harness_keys("");
    EXPECT_EQ(pane_line(PANE_LINE_LINE), "Line: 1.h8");
    EXPECT_EQ(pane_line(PANE_REPLIES_LINE), "Cursor h8    Replies: h10 g9 i9");
    EXPECT_EQ(pane_line(PANE_MODE_LINE), "Display Mode: Space plays a known reply | Enter: Update Mode");
}

// A long line shows its last moves after "...", the newest at the end; a
// position with more replies than fit counts the rest.
TEST(Pane, ALongLineShowsItsLastMoves) {
    harness_fresh_dir();
    harness_open("LONG");
    pane_show(1);
    update_mode = 1;
    for (int row = 1; row <= 15; ++row) {
        for (int column = 1; column <= 15 && move_count < 60; ++column) {
            if (square_at(column, row) != CENTRE_POS) add_or_go(square_at(column, row));
        }
    }
    harness_keys("");
    const std::string line = pane_line(PANE_LINE_LINE);
    EXPECT_EQ(line.rfind("Line: ... ", 0), 0u) << line;
    EXPECT_LE(line.size(), static_cast<std::size_t>(PANE_COLUMNS));
    EXPECT_GT(line.size(), static_cast<std::size_t>(PANE_COLUMNS - 8)) << "the line is filled";
    char last[16];
    char name[4];
    square_name(lib_pool[the_index].pos, name);
    std::snprintf(last, sizeof last, " 60.%s", name);
    EXPECT_EQ(line.substr(line.size() - std::strlen(last)), last);

    // Every point but the centre a reply of the root.
    harness_fresh_dir();
    harness_open("WIDE");
    pane_show(1);
    update_mode = 1;
    for (int q = 1; q <= LAST_SQUARE; ++q) {
        if (!is_square(q) || q == CENTRE_POS) continue;
        add_or_go(static_cast<std::uint8_t>(q));
        back_one();
    }
    harness_keys("");
    const std::string replies = pane_line(PANE_REPLIES_LINE);
    const std::size_t first = replies.find("Replies: a15 b15 c15 ");
    EXPECT_EQ(first, 13u) << replies;
    EXPECT_LE(replies.size(), static_cast<std::size_t>(PANE_COLUMNS));
    EXPECT_GT(replies.size(), static_cast<std::size_t>(PANE_COLUMNS - 8)) << "the line is filled";
    const std::size_t plus = replies.rfind(" +");
    ASSERT_NE(plus, std::string::npos) << replies;
    int shown = 0;
    for (std::size_t k = first + 8; k < plus; ++k) shown += replies[k] == ' ';
    EXPECT_EQ(shown + std::atoi(replies.c_str() + plus + 2), 224) << replies;
}

// What an operation reported beyond the status rows: shown until the next key,
// broken at a blank over two lines.
TEST(Pane, ShowsTheNoteUntilTheNextKey) {
    make_fixture();
    reopen(1);
    set_pane_note("Five in a row: x wins on h8 to l12");
    harness_keys("");
    EXPECT_EQ(pane_line(PANE_NOTE_LINE), "Five in a row: x wins on h8 to l12");
    harness_keys("{LEFT}");
    EXPECT_EQ(pane_line(PANE_NOTE_LINE), "");
    EXPECT_STREQ(pane_note, "");

    std::string words;
    while (words.size() < 120) words += "word" + std::to_string(words.size()) + " ";
    set_pane_note(words.c_str());
    harness_keys("");
    const std::string first = pane_line(PANE_NOTE_LINE);
    const std::string second = pane_line(PANE_NOTE_LINE + 1);
    ASSERT_LE(first.size(), static_cast<std::size_t>(PANE_COLUMNS));
    EXPECT_EQ(words.compare(0, first.size(), first), 0);
    EXPECT_EQ(words[first.size()], ' ') << "broken at a blank";
    EXPECT_EQ(first + " " + second + " ", words);
}

// ---------------------------------------------------------------------------
// F2

TEST(Pane, F2TurnsFrameAndPaneOffAndOn) {
    make_fixture();
    reopen(1);
    EXPECT_EQ(gfx_surround_shown, 1);
    harness_keys("{F2}");
    EXPECT_EQ(gfx_surround_shown, 0);
    // Off, nothing is drawn into the surround.
    std::memset(gfx_surround, 13, sizeof gfx_surround);
    harness_keys("{RIGHT}{UP} {ENTER}");
    for (int y = 0; y < GFX_SURROUND_HEIGHT; ++y)
        for (int x = 0; x < GFX_SURROUND_WIDTH; ++x) ASSERT_EQ(gfx_surround[y][x], 13) << x << "," << y;
    // On again, all of it is drawn afresh and current.
    harness_keys("{F2}");
    EXPECT_EQ(gfx_surround_shown, 1);
    EXPECT_EQ(test_surround_text(24 + 13 * 8 - 3, 210, 1), "h");
    EXPECT_EQ(test_surround_pixel(0, 0), 0);
    EXPECT_EQ(pane_line(PANE_LINE_LINE), "Line: 1.h8 2.i9");
    EXPECT_EQ(pane_line(PANE_MODE_LINE), "Update Mode: Space plays or adds a move | E comment | M mark | Enter: Display Mode");
}

std::vector<std::uint8_t> surround_copy() {
    return std::vector<std::uint8_t>(&gfx_surround[0][0], &gfx_surround[0][0] + GFX_SURROUND_WIDTH * GFX_SURROUND_HEIGHT);
}

// A line is drawn again only from its first changed character: after any
// steps the surround is what drawing it whole gives.
TEST(Pane, DrawnInPartsAsDrawnWhole) {
    make_fixture();
    reopen(1);
    const char* const keys[] = {"{RIGHT}{UP} ", "{RIGHT}{UP} D", "B", "BB", "{ENTER}{LEFT}{LEFT} ", "B{ENTER}", "{RIGHT}{RIGHT}{RIGHT}{UP}{UP}",
                                "N", "Smain{ENTER}N", "FN", "U", "{F3}", "{UP}"};
    for (const char* k : keys) {
        SCOPED_TRACE(k);
        harness_keys(k);
        const std::vector<std::uint8_t> in_parts = surround_copy();
        pane_show(1);
        draw_pane();
        EXPECT_TRUE(surround_copy() == in_parts);
    }
}

// The screen is the same with the frame and pane shown or not.
TEST(Pane, TheScreenIsTheSameWithThePaneOnOrOff) {
    const char* const scripts[] = {
        "{RIGHT}{UP} {RIGHT}{UP} DBB",
        "{ENTER}{LEFT}{LEFT} eA comment{ENTER}m{ENTER}",
        "Smain{ENTER}N{LEFT}",
        "FY{UP}",
        "{LEFT}{UP} {RIGHT} {DOWN}{DOWN}{LEFT} TT",
        "{F1}{F12}",
    };
    for (const char* keys : scripts) {
        SCOPED_TRACE(keys);
        make_fixture();
        reopen(0);
        harness_keys(keys);
        const std::vector<std::uint8_t> without = screen_copy();
        make_fixture();
        reopen(1);
        harness_keys(keys);
        EXPECT_TRUE(screen_copy() == without);
    }
}

// ---------------------------------------------------------------------------
// F3: markers on the stones

// The board's pixels, cells 7..201 across and the screen's rows down.
std::vector<std::uint8_t> board_copy() {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < GFX_HEIGHT; ++y)
        for (int x = 0; x <= BOARD_LAST_PIXEL; ++x) pixels.push_back(gfx_frame[y][x]);
    return pixels;
}

// The board as a refresh on an empty grid draws it now: what the screen
// shows after any sequence of refreshes must be that. The screen is put back.
std::vector<std::uint8_t> board_drawn_afresh() {
    const std::vector<std::uint8_t> screen = screen_copy();
    for (int y = 0; y < GFX_HEIGHT; ++y)
        for (int x = 0; x <= BOARD_LAST_PIXEL; ++x) gfx_frame[y][x] = 0;
    std::memset(board_shadow, '.', sizeof board_shadow);
    std::memset(marker_shadow, 0, sizeof marker_shadow);
    cursor_drawn_x = 8;
    cursor_drawn_y = 8;
    draw_grid();
    draw_board();
    show_comment_row();
    const std::vector<std::uint8_t> afresh = board_copy();
    std::memcpy(gfx_frame, screen.data(), screen.size());
    return afresh;
}

// Each stone's middle: colour 1 on a disc and the background in a ring,
// but the other way round, in a square of 5 x 5, on the last move.
void expect_last_move_marked() {
    for (int k = 1; k <= move_count; ++k) {
        const std::uint8_t pos = lib_pool[move_path[k]].pos;
        const int px = 13 * square_column(pos);
        const int py = 13 * square_row(pos);
        const int disc = k % 2 == 1;
        const int marked = k == move_count;
        const int ink = disc == marked ? 0 : 1;
        SCOPED_TRACE("move " + std::to_string(k));
        EXPECT_EQ(test_pixel(px, py), ink);
        EXPECT_EQ(test_pixel(px - 2, py - 2), ink);
        EXPECT_EQ(test_pixel(px + 2, py + 2), ink);
        EXPECT_EQ(test_pixel(px + 2, py - 2), ink);
        EXPECT_EQ(test_pixel(px + 3, py), disc ? 1 : 0) << "the mark ends two pixels from the middle";
    }
}

struct marker_step {
    const char* name;
    const char* plays;   // points played first
    const char* keys;    // then these keys
};

// Every kind of step the line takes, one after the other from the root of PANE.
const marker_step steps[] = {
    {"a reply played", "i9", ""},
    {"and another", "j10", ""},
    {"the cursor over the stones", "", "{LEFT}{DOWN}{DOWN}{LEFT}{DOWN}"},
    {"forward", "", "D"},
    {"back", "", "B"},
    {"back twice", "", "BB"},
    {"the next reply", "", "N"},
    {"the other line to this position", "g9 i9 h10", "T"},
    {"back to the branch", "", "U"},
    {"Update Mode and a move added", "", "{ENTER}"},
    {"the move added", "f8", "{ENTER}"},
    {"a search stopped at its hit", "", "BSmain{ENTER}N"},
    {"back to the mark", "", "G"},
    {"a mark found", "", "BBFN"},
    {"the debug rows over row 1", "", "{F12}{UP}{UP}{UP}{UP}{UP}{UP}{UP}{UP}{UP}{F12}"},
    {"a move on row 1", "", "{ENTER}"},
    {"the move on row 1", "a15", "{ENTER}"},
    {"the cursor over it", "", "{UP}{DOWN}{DOWN}"},
};

void run_step(const marker_step& s) {
    play_all(s.plays);
    harness_keys(s.keys);
}

TEST(Markers, TheLastMoveIsMarkedAfterEveryStep) {
    make_fixture();
    reopen(1);
    harness_keys("{F3}");
    ASSERT_EQ(board_markers, MARKERS_LAST_MOVE);
    EXPECT_EQ(pane_line(PANE_NOTE_LINE), "Markers: the last move");
    for (const marker_step& s : steps) {
        SCOPED_TRACE(s.name);
        run_step(s);
        expect_last_move_marked();
        EXPECT_TRUE(board_copy() == board_drawn_afresh());
    }
    // A merge, and a new pass over the library with the markers on.
    harness_open("MORE");
    harness_keys("{ENTER}{DOWN} {CTRL-S}");
    reopen(1);
    expect_last_move_marked();
    harness_keys("{ENTER}{CTRL-A}yMORE{ENTER}{DOWN}{RIGHT} ");
    expect_last_move_marked();
    EXPECT_TRUE(board_copy() == board_drawn_afresh());
}

TEST(Markers, MoveNumbersAfterEveryStep) {
    make_fixture();
    reopen(1);
    harness_keys("{F3}{F3}");
    ASSERT_EQ(board_markers, MARKERS_NUMBERS);
    EXPECT_EQ(pane_line(PANE_NOTE_LINE), "Markers: move numbers");
    for (const marker_step& s : steps) {
        SCOPED_TRACE(s.name);
        run_step(s);
        EXPECT_TRUE(board_copy() == board_drawn_afresh());
    }
    harness_keys("{F3}");
    EXPECT_EQ(board_markers, MARKERS_NONE);
    EXPECT_EQ(pane_line(PANE_NOTE_LINE), "Markers: none");
}

// Numbers up to three digits, each inside its stone: the digits' faces are
// three pixels wide and five high, a pixel apart, centred on the point; on a
// disc they are the background, in a ring colour 1 in a cleared box.
TEST(Markers, NumbersOfOneToThreeDigitsInsideTheirStones) {
    harness_fresh_dir();
    harness_open("LONG");
    update_mode = 1;
    for (int row = 1; row <= 15; ++row) {
        for (int column = 1; column <= 15 && move_count < 124; ++column) {
            if (square_at(column, row) != CENTRE_POS) add_or_go(square_at(column, row));
        }
    }
    harness_keys("{F3}{F3}");
    EXPECT_TRUE(board_copy() == board_drawn_afresh());
    // Move 1, "1" on the disc at h8: the face .X. / XX. / .X. / .X. / XXX.
    EXPECT_EQ(test_pixel(104, 102), 0);
    EXPECT_EQ(test_pixel(103, 102), 1);
    EXPECT_EQ(test_pixel(103, 103), 0);
    EXPECT_EQ(test_pixel(105, 106), 0);
    EXPECT_EQ(test_pixel(106, 104), 1) << "the disc round the digit";
    // Move 2 on a1 (1, 1)... move 120: the rows fill from the top, the centre skipped.
    struct number_at {
        int move;
        const char* digits;
    };
    const number_at numbers[] = {{2, "2"}, {10, "10"}, {99, "99"}, {100, "100"}, {120, "120"}, {123, "123"}};
    for (const number_at& n : numbers) {
        SCOPED_TRACE(n.move);
        const std::uint8_t pos = lib_pool[move_path[n.move]].pos;
        const int px = 13 * square_column(pos);
        const int py = 13 * square_row(pos);
        const int disc = n.move % 2 == 1;
        const int ink = disc ? 0 : 1;
        const int width = static_cast<int>(std::strlen(n.digits)) * 4 - 1;
        const int left = px - width / 2;
        // Every digit's face has ink in its top left or top middle, and
        // none in the gap after it; the box is inside the cell.
        ASSERT_GE(left, px - 5);
        ASSERT_LE(left + width - 1, px + 5);
        for (int d = 0; n.digits[d] != '\0'; ++d) {
            const int x = left + 4 * d;
            EXPECT_TRUE(test_pixel(x, py - 2) == ink || test_pixel(x + 1, py - 2) == ink) << "digit " << d;
            if (n.digits[d + 1] != '\0') {
                for (int y = py - 2; y <= py + 2; ++y) EXPECT_NE(test_pixel(x + 3, y), ink) << "gap after digit " << d;
            }
        }
        // "0" has its hole in the middle column of its second row.
        const char* zero = std::strchr(n.digits, '0');
        if (zero != nullptr) {
            const int x = left + 4 * static_cast<int>(zero - n.digits);
            EXPECT_EQ(test_pixel(x + 1, py - 1), disc ? 1 : 0);
            EXPECT_EQ(test_pixel(x, py - 1), ink);
            EXPECT_EQ(test_pixel(x + 2, py - 1), ink);
        }
    }
    // Every stone's cell differs from every other of the same colour.
    std::vector<std::vector<std::uint8_t>> cells;
    for (int k = 1; k <= move_count; k += 2) {
        const std::uint8_t pos = lib_pool[move_path[k]].pos;
        std::vector<std::uint8_t> cell;
        for (int y = -5; y <= 5; ++y)
            for (int x = -5; x <= 5; ++x) cell.push_back(test_pixel(13 * square_column(pos) + x, 13 * square_row(pos) + y));
        for (const auto& other : cells) EXPECT_FALSE(other == cell) << "move " << k;
        cells.push_back(cell);
    }
}

// With the markers off again, the screen is the one that never had them,
// whatever the line did while they were on: each step is taken with the
// markers on and then off again, and after the keys that follow every step
// (which leave the message rows as a step without F3 does) the screen is
// compared with the one of the same steps without markers.
TEST(Markers, OffTheScreenIsAsIfThereHadBeenNone) {
    const char* const after_step = "{LEFT}{RIGHT}";
    make_fixture();
    reopen(1);
    std::vector<std::vector<std::uint8_t>> expected;
    for (const marker_step& s : steps) {
        run_step(s);
        harness_keys(after_step);
        expected.push_back(screen_copy());
    }
    for (int kind = MARKERS_LAST_MOVE; kind <= MARKERS_NUMBERS; ++kind) {
        make_fixture();
        reopen(1);
        for (std::size_t k = 0; k < sizeof steps / sizeof steps[0]; ++k) {
            SCOPED_TRACE(steps[k].name);
            harness_keys(kind == MARKERS_LAST_MOVE ? "{F3}" : "{F3}{F3}");
            ASSERT_EQ(board_markers, kind);
            run_step(steps[k]);
            harness_keys(kind == MARKERS_LAST_MOVE ? "{F3}{F3}" : "{F3}");
            ASSERT_EQ(board_markers, MARKERS_NONE);
            harness_keys(after_step);
            EXPECT_TRUE(screen_copy() == expected[k]) << "markers " << kind;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Games and results per reply, from result comments

TEST(Pane, RepliesWithTheirGamesWhenTheLibraryHoldsResults) {
    harness_fresh_dir();
    harness_open("GAMES");
    harness_keys("{ENTER}");
    const char* const games[][3] = {{"i9", "j10", "B+ anna - bert"}, {"i9", "h10", "W+ anna - bert"}, {"g9", nullptr, "Draw"}};
    for (const auto& game : games) {
        line_to_root();
        for (int k = 0; k < 2 && game[k] != nullptr; ++k) play_at(game[k]);
        harness_keys(std::string("e") + game[2] + "{ENTER}");
    }
    line_to_root();
    cursor_to_pos(CENTRE_POS);
    harness_keys("{ENTER}");
    pane_show(1);
    harness_keys("");
    EXPECT_EQ(pane_line(PANE_REPLIES_LINE), "Cursor h8    Games: i9 2 50% g9 1 50%");
    cursor_to_pos(parse_square("g9"));
    harness_keys("");
    EXPECT_EQ(pane_line(PANE_REPLIES_LINE), "Cursor g9    Games: [g9 1 50%] i9 2 50%");
    play_at("i9");
    cursor_to_pos(parse_square("a1"));
    harness_keys("");
    EXPECT_EQ(pane_line(PANE_REPLIES_LINE), "Cursor a1    Games: h10 1 0% j10 1 100%");
    // A result comment changed into another is counted afresh: h10 is then a
    // game without a result.
    play_at("h10");
    harness_keys("{ENTER}e{ESC}good{ENTER}{ENTER}B");
    cursor_to_pos(parse_square("a1"));
    harness_keys("");
    EXPECT_EQ(pane_line(PANE_REPLIES_LINE), "Cursor a1    Games: h10 1 - j10 1 100%");
}
