// The command loop driven by key scripts: key map, cursor, modes, leaving.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/command_loop.h"
#include "files/names.h"
#include "state/state.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/graphics.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"
#include "screen/panel.h"
#include "screen/status.h"
#include "support/harness.h"

namespace {

// A fresh library T holding only the root on (8,8), in Display Mode.
class CommandLoop : public ::testing::Test {
protected:
    // show_index is cleared by hand because opening a library leaves it as it was: the F12 test
    // opens U and still finds the debug rows on. Without this line a test that ended with them on
    // would change rows 13 and 14 for the next one.
    void SetUp() override {
        harness_fresh_dir();
        show_index = 0;
        harness_open("T");
    }
};

// Reads the square of the node the program stands on, not the square under the cursor; the two
// often differ. Squares are numbered (y - 1) * 16 + x, so (8,8) is 7 * 16 + 8 = 120 and (9,9) is 8
// * 16 + 9 = 137.
std::uint8_t current_pos() {
    return lib_pool[the_index].pos;
}

// Builds, in Update Mode, and leaves in Display Mode at the root, cursor (7,8):
//   root 120 -> a 121 (9,8) -> b 137 (9,9) -> c 138 (10,9)
//                                          -> d 154 (10,10)
//            -> e 119 (7,8)
const char* const TREE =
    "{ENTER}{RIGHT} {DOWN} {RIGHT} b{DOWN} bbb{LEFT}{LEFT} b{ENTER}";
// From the root of TREE, in Display Mode: a, then the forced b, then c.
const std::string TO_C = "{RIGHT}{RIGHT}  {RIGHT} ";

// One key script with the state it must leave. pos belongs to the current move while cx and cy are
// the cursor, so a row may well expect square 120 with the cursor on (8,9).
struct LineCase {
    const char* name;
    std::string keys;
    int moves;
    int pos;
    int cx;
    int cy;
    int modified_after;
};

// Compares the globals left by the last harness_keys call. The check for leftover keys matters as
// much as the others: a key still queued means the loop ended before the script did, and the state
// would be that of a shorter script.
void expect_line(const LineCase& c) {
    EXPECT_EQ(move_count, c.moves) << c.name;
    EXPECT_EQ(current_pos(), c.pos) << c.name;
    EXPECT_EQ(cursor_x, c.cx) << c.name;
    EXPECT_EQ(cursor_y, c.cy) << c.name;
    EXPECT_EQ(modified, c.modified_after) << c.name;
    EXPECT_EQ(test_keys_left(), 0u) << c.name;
}

}  // namespace

// Both cases of every letter; keys that map to nothing are read and dropped
// on the way to the next mapped key.
TEST(KeyMap, EveryMappedKeyGivesItsCommand) {
    struct Case { const char* keys; int command; } cases[] = {
        {"{CTRL-A}", CMD_ADD_TABLE},     {" ", CMD_PLACE},
        {"{UP}", CMD_UP},                {"{LEFT}", CMD_LEFT},
        {"{RIGHT}", CMD_RIGHT},          {"{DOWN}", CMD_DOWN},
        {"N", CMD_NEXT_VARIANT},         {"n", CMD_NEXT_VARIANT},
        {"B", CMD_BACK},                 {"b", CMD_BACK},
        {"{CTRL-X}", CMD_CLEAR_MARKS},   {"F", CMD_FIND_MARK},
        {"f", CMD_FIND_MARK},            {"S", CMD_SEARCH},
        {"s", CMD_SEARCH},               {"G", CMD_BACK_TO_MARK},
        {"g", CMD_BACK_TO_MARK},         {"{ENTER}", CMD_TOGGLE_MODE},
        {"{CTRL-C}", CMD_COPY_SUBTREE},  {"{CTRL-D}", CMD_DELETE},
        {"D", CMD_FORWARD},              {"d", CMD_FORWARD},
        {"E", CMD_EDIT_COMMENT},         {"e", CMD_EDIT_COMMENT},
        {"M", CMD_MARK},                 {"m", CMD_MARK},
        {"{CTRL-S}", CMD_SAVE},          {"U", CMD_BACK_TO_BRANCH},
        {"u", CMD_BACK_TO_BRANCH},       {"{CTRL-R}", CMD_RESTART},
        {"{CTRL-Q}", CMD_QUIT},          {"{F12}", CMD_SHOW_INDEX},
        {"{F1}", CMD_HELP},
        {"x{F5}{#0}{#78}{ESC}{#200}H{F11}u", CMD_BACK_TO_BRANCH},
    };
    for (const Case& c : cases) {
        harness_fresh_dir();
        test_keys(c.keys);
        EXPECT_EQ(read_command(), c.command) << c.keys;
        EXPECT_EQ(test_keys_left(), 0u) << c.keys;
    }
}

TEST(CommandLoopCursor, WrapsAroundInAllFourDirections) {
    // Columns and rows run from 1 to 15, so a step left from 1 lands on 15 and a step down from 15
    // lands on 1. The last row goes from 14 to 15 without wrapping, which shows that the edge
    // itself can be reached.
    struct Case { int x, y; const char* key; int ex, ey; } cases[] = {
        {1, 8, "{LEFT}", 15, 8},
        {15, 8, "{RIGHT}", 1, 8},
        {8, 1, "{UP}", 8, 15},
        {8, 15, "{DOWN}", 8, 1},
        {8, 8, "{UP}{LEFT}", 7, 7},
        {2, 14, "{RIGHT}{DOWN}", 3, 15},
    };
    for (const Case& c : cases) {
        harness_fresh_dir();
        harness_open("T");
        // The start square is set after the library is opened, because a freshly opened library
        // begins with the cursor on (8,8) and a value written earlier could be lost.
        cursor_x = static_cast<std::uint32_t>(c.x);
        cursor_y = static_cast<std::uint32_t>(c.y);
        harness_keys(c.key);
        EXPECT_EQ(cursor_x, c.ex) << c.key << " from " << c.x << "," << c.y;
        EXPECT_EQ(cursor_y, c.ey) << c.key << " from " << c.x << "," << c.y;
        // Moving the cursor never plays a move, so the line still holds just the root.
        EXPECT_EQ(move_count, 1) << c.key;
    }
}

TEST(CommandLoopPlace, SpaceInBothModes) {
    // B takes a move back but leaves the cursor on its square. That is why {DOWN} after the first
    // b goes from (9,8) to (9,9), and the second space adds 137 as another reply to the root
    // instead of a reply to 121.
    const std::string two = "{ENTER}{RIGHT} b{DOWN} b";   // replies 121, 137; cursor on 137
    // In Display Mode a single reply is followed wherever the cursor is: from (8,6) the cursor
    // jumps to (9,8). With two replies the cursor must be on one of them. In Update Mode the
    // cursor's square counts, so (9,7) adds 105. The rows with {CTRL-S} save first, so that
    // modified 0 at the end proves that neither a taken square nor an existing reply counts as a
    // change.
    const LineCase cases[] = {
        {"display, no reply", " ", 1, 120, 8, 8, 0},
        {"update, new move", "{ENTER}{RIGHT} ", 2, 121, 9, 8, 1},
        {"display, one reply, cursor elsewhere", "{ENTER}{RIGHT} b{ENTER}{UP}{UP}{LEFT} ", 2, 121, 9, 8, 1},
        {"update, one reply, cursor elsewhere adds", "{ENTER}{RIGHT} b{UP} ", 2, 105, 9, 7, 1},
        {"display, two replies, cursor on one", two + "{ENTER} ", 2, 137, 9, 9, 1},
        {"display, two replies, cursor on none", two + "{ENTER}{LEFT} ", 1, 120, 8, 9, 1},
        {"update, square of the line", "{ENTER}{RIGHT} {CTRL-S}{LEFT} ", 2, 121, 8, 8, 0},
        {"update, existing reply", two + "{CTRL-S} ", 2, 137, 9, 9, 0},
    };
    for (const LineCase& c : cases) {
        harness_fresh_dir();
        harness_open("T");
        harness_keys(c.keys);
        expect_line(c);
    }
}

TEST(CommandLoopPlace, NewReplyShowsOnTheStatusRows) {
    harness_fresh_dir();
    harness_open("T");
    harness_keys("{ENTER}{RIGHT} ");
    EXPECT_EQ(test_row_text(5, 50), "File : T.DAT");
    EXPECT_EQ(test_row_text(6, 50), "Move :  2");
    EXPECT_EQ(test_row_text(7, 50), "Var  :  0 of 0");
    EXPECT_EQ(test_row_text(9, 50), "SPACE LEFT");
    // The width of 12 is exactly the length of the expected text and stops the read at column 61,
    // because the same row carries Updated from column 65.
    EXPECT_EQ(test_row_text(10, 50, 12), "Lib  :  7998");
    EXPECT_EQ(test_row_text(10, 65), "Updated");
    // No comment is stored yet, so the whole comment space is free. A stored comment takes one
    // byte per letter from this figure: hello brings it down to 19995 in the refresh test.
    EXPECT_EQ(test_row_text(11, 50), "Info : 20000");
    EXPECT_EQ(test_row_text(3, 50), "QZ-TOVREK 1997-02-23");
}

TEST(CommandLoopNavigate, KeysReachTheirCommands) {
    // Marking works only in Update Mode, so each m is wrapped in two {ENTER} keys. TREE leaves the
    // cursor on (7,8); two steps right reach a on (9,8), the bare space follows the forced reply
    // b, and one step right from (9,9) reaches c.
    const std::string mark_a_and_c = "{RIGHT}{RIGHT} {ENTER}m{ENTER} {RIGHT} {ENTER}m{ENTER}";
    // Going back leaves the cursor on the square of the move taken back last: G from c to the mark
    // on a passes b, so the cursor ends on (9,9). D stops at b because two replies follow there. N
    // moves just the cursor, from e on (7,8) to a on (9,8) and back again, with the move count
    // still 1. modified is 1 in all rows because TREE was built and not saved.
    const LineCase cases[] = {
        {"B at move 1", "b", 1, 120, 7, 8, 1},
        {"B from c", TO_C + "b", 3, 137, 10, 9, 1},
        {"U from a leaf stops at the branch", TO_C + "u", 3, 137, 10, 9, 1},
        {"U from a branch goes to the previous one", TO_C + "uu", 1, 120, 9, 8, 1},
        {"G without marks goes to move 1", TO_C + "g", 1, 120, 9, 8, 1},
        {"G from a mark goes to the previous mark", mark_a_and_c + "g", 2, 121, 9, 9, 1},
        {"D follows the forced line", "{RIGHT}{RIGHT} {LEFT}d", 3, 137, 9, 9, 1},
        {"N goes to the next reply", "n", 1, 120, 9, 8, 1},
        {"N from the last reply wraps to the first", "nn", 1, 120, 7, 8, 1},
        {"N at a leaf leaves the cursor", TO_C + "{UP}n", 4, 138, 10, 8, 1},
    };
    for (const LineCase& c : cases) {
        harness_fresh_dir();
        harness_open("T");
        harness_keys(TREE);
        harness_keys(c.keys);
        expect_line(c);
    }
}

TEST_F(CommandLoop, UnmappedKeysChangeNothingNotEvenTheTime) {
    test_set_time(1, 2, 3);
    harness_keys("{RIGHT}");
    ASSERT_EQ(test_row_text(18, 50), "Time:  1:02:03");
    std::vector<std::uint8_t> before(&gfx_frame[0][0], &gfx_frame[0][0] + sizeof gfx_frame);

    // Plain letters that share codes with scan codes, and scan codes that
    // share codes with mapped plain keys, are all dropped.
    const char* ignored[] = {"x", "{F5}", "H", "K", "P", "{#0}{#32}", "{#0}{#13}",
                             "{#0}{#78}", "{#0}{#17}", "{#200}", "{F11}{HOME}{DEL}"};
    for (const char* keys : ignored) {
        test_set_time(4, 5, 6);
        harness_keys(keys);
        EXPECT_EQ(test_keys_left(), 0u) << keys;
        EXPECT_EQ(cursor_x, 9) << keys;
        EXPECT_EQ(cursor_y, 8) << keys;
        EXPECT_EQ(move_count, 1) << keys;
        EXPECT_EQ(update_mode, 0) << keys;
        EXPECT_EQ(test_row_text(18, 50), "Time:  1:02:03") << keys;
        std::vector<std::uint8_t> after(&gfx_frame[0][0], &gfx_frame[0][0] + sizeof gfx_frame);
        EXPECT_TRUE(after == before) << keys;
    }
}

TEST_F(CommandLoop, TimeOfDayIsTakenWhenTheKeyIsRead) {
    // Hours are padded with a blank and minutes and seconds with a zero, so midnight reads 0:00:00
    // after an extra space.
    struct Case { int h, m, s; const char* text; } cases[] = {
        {1, 2, 3, "Time:  1:02:03"},
        {23, 59, 9, "Time: 23:59:09"},
        {0, 0, 0, "Time:  0:00:00"},
    };
    for (const Case& c : cases) {
        test_set_time(c.h, c.m, c.s);
        harness_keys("{UP}");
        EXPECT_EQ(test_row_text(18, 50), c.text);
    }
}

// What a command leaves on the message rows and rows 13 and 14 lasts until
// the next key, even a key whose command writes nothing.
TEST_F(CommandLoop, TheNextKeyClearsTheMessageAndDebugRows) {
    // Row 18 does not end up empty: the same key press that clears the rows writes the time there,
    // 12:34:56 on the test clock when nothing has set it.
    struct Case { int row; const char* after; } cases[] = {
        {13, ""}, {14, ""}, {17, ""}, {18, "Time: 12:34:56"}, {19, ""},
    };
    // The text is written straight to the screen in place of a command's output, so the five rows
    // are known to be filled before {UP}, a key that writes no message of its own.
    for (const Case& c : cases) show_at(c.row, 50, "left by a command on row %d", c.row);
    harness_keys("{UP}");
    for (const Case& c : cases) EXPECT_EQ(test_row_text(c.row, 50), c.after) << "row " << c.row;
}

// The free comment space is counted afresh before every key, also after a
// command that only released comment bytes.
TEST(CommandLoopRefresh, InfoRowFollowsReleasedComments) {
    harness_fresh_dir();
    harness_open("T");
    // The comment hello takes five bytes, 20000 - 5 = 19995. Deleting the move must give them back
    // on the row without any further key that would change a comment.
    harness_keys("{ENTER}{RIGHT} ehello{ENTER}");
    ASSERT_EQ(test_row_text(11, 50), "Info : 19995");
    harness_keys("{CTRL-D}yy");
    EXPECT_EQ(move_count, 1);
    EXPECT_EQ(test_row_text(11, 50), "Info : 20000");
}

TEST_F(CommandLoop, UpdateOnlyKeysAreRefusedInDisplayMode) {
    // Standing on move 2 matters for Ctrl-D: on move 1 it has a refusal of its own, and the test
    // could not tell that from the refusal by mode. The save sets modified to 0, so that any
    // change made by a refused key would show.
    harness_keys("{ENTER}{RIGHT} {ENTER}{CTRL-S}");   // move 2, Display Mode, saved
    const char* keys[] = {"{CTRL-A}", "{CTRL-X}", "{CTRL-D}", "e", "E", "m", "M"};
    for (const char* key : keys) {
        harness_keys(key);
        EXPECT_EQ(test_row_text(17, 50), "Not in Update Mode") << key;
        EXPECT_EQ(test_keys_left(), 0u) << key;
        EXPECT_EQ(move_count, 2) << key;
        EXPECT_EQ(is_marked(the_index), 0) << key;
        EXPECT_EQ(modified, 0) << key;
        // Row 1 is where a comment appears once it is edited, as "C: hi" in the next test, so an
        // empty row shows that e did not open the editor.
        EXPECT_EQ(test_row_text(1, 1), "") << key;
    }
}

TEST(CommandLoopUpdate, UpdateOnlyKeysRunInUpdateMode) {
    // Every row starts on a new move 2 without replies or comment, and names the screen position
    // where the command's effect can be read. Ctrl-D needs no answer there because a move with
    // nothing below it is deleted at once.
    struct Case { const char* name; const char* keys; int row; int col; const char* text; int moves; } cases[] = {
        {"Ctrl-D deletes the move", "{CTRL-D}", 6, 50, "Move :  1", 1},
        {"M marks the move", "m", 6, 62, "*** MARK ***", 2},
        {"Ctrl-X counts marks", "{CTRL-X}", 18, 50, "No marks", 2},
        {"Ctrl-A asks for a table", "{CTRL-A}n", 17, 50, "Add table from file?", 2},
        {"E edits the comment", "ehi{ENTER}", 1, 1, "C: hi", 2},
    };
    for (const auto& c : cases) {
        harness_fresh_dir();
        harness_open("T");
        harness_keys("{ENTER}{RIGHT} ");
        harness_keys(c.keys);
        EXPECT_EQ(test_keys_left(), 0u) << c.name;
        EXPECT_EQ(test_row_text(c.row, c.col), c.text) << c.name;
        EXPECT_EQ(move_count, c.moves) << c.name;
    }
}

TEST_F(CommandLoop, EnterTwiceReturnsToDisplayMode) {
    harness_keys("{ENTER}");
    EXPECT_EQ(update_mode, 1);
    EXPECT_EQ(test_row_text(17, 50), "Update Mode");
    // The rows for the space left belong to Update Mode: they appear with the first {ENTER} and
    // must be blank again after the second.
    EXPECT_EQ(test_row_text(9, 50), "SPACE LEFT");
    harness_keys("{ENTER}");
    EXPECT_EQ(update_mode, 0);
    EXPECT_EQ(test_row_text(17, 50), "Display Mode");
    EXPECT_EQ(test_row_text(9, 50), "");
    EXPECT_EQ(test_row_text(10, 50), "");
}

TEST_F(CommandLoop, F12DebugRowsToggleAndSurviveRestart) {
    harness_keys("{F12}");
    EXPECT_EQ(test_row_text(13, 50), "the_index :   1");
    EXPECT_EQ(test_row_text(14, 50), "pos       : 120");

    // harness_keys returns 1 once the loop has been left and 0 while it still waits for commands.
    // restart then tells a restart from a quit.
    EXPECT_EQ(harness_keys("{CTRL-R}"), 1);
    EXPECT_EQ(restart, 1);
    harness_open("U");
    // An empty script lets the loop draw the screen and wait for a key, which is enough to see the
    // debug rows for the newly opened library.
    harness_keys("");
    EXPECT_EQ(test_row_text(13, 50), "the_index :   1");

    harness_keys("{F12}");
    EXPECT_EQ(test_row_text(13, 50), "");
    EXPECT_EQ(test_row_text(14, 50), "");
}

// F1 shows the keys over the panel until the next command key, which then
// runs as it would have: the screen after it is the screen without F1. F1
// again only takes the help away, and a closed window still leaves.
TEST_F(CommandLoop, F1ShowsTheKeysUntilTheNextKey) {
    harness_keys("{ENTER}{RIGHT} {LEFT}");
    test_keys("{F1}");
    try {
        run_command(read_command());
    } catch (const test_keys_exhausted&) {
    }
    EXPECT_EQ(test_row_text(2, 50), "KEYS (the next key goes on)");
    EXPECT_EQ(test_row_text(3, 50), "Arrows  move the cursor");
    EXPECT_EQ(test_row_text(16, 50), "^Q quit   F12 debug rows");
    EXPECT_EQ(test_row_text(18, 50), "F1 this help");
    EXPECT_EQ(test_row_text(19, 50), "");
    struct same_case {
        const char* with_help;
        const char* without;
    };
    const same_case cases[] = {{"{F1}B", "B"}, {"{F1}N", "N"}, {"{F1}{F1}", "{F12}{F12}"}, {"{F1}{F12}", "{F12}"}};
    for (const same_case& c : cases) {
        SCOPED_TRACE(c.with_help);
        harness_open("LIB");
        harness_keys("{ENTER}{RIGHT} {LEFT}");
        harness_keys(c.without);
        const std::vector<std::uint8_t> expected(&gfx_frame[0][0], &gfx_frame[0][0] + GFX_WIDTH * GFX_HEIGHT);
        const std::uint16_t moves = move_count;
        show_index = 0;   // the debug rows survive a new library
        harness_open("LIB");
        harness_keys("{ENTER}{RIGHT} {LEFT}");
        harness_keys(c.with_help);
        EXPECT_EQ(move_count, moves);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), &gfx_frame[0][0]));
        show_index = 0;
    }
    EXPECT_EQ(harness_keys("{F1}{QUIT}y"), 1);
}

TEST(CommandLoopLeave, QuitAndRestartAskOnlyWhenModified) {
    // T.DAT exists from the opening on with 2 bytes for the root, and each further move adds 2, so
    // a size of 4 proves that the new move was saved. A null row17 leaves that row unchecked. In
    // "xy" the x is no answer and the question waits on for the y; capital Y counts as well.
    struct Case {
        const char* name;
        const char* keys;
        int restart_after;
        const char* row17;
        std::size_t file_size;
    } cases[] = {
        {"quit unmodified", "{CTRL-Q}", 0, "", 2},
        {"restart unmodified", "{CTRL-R}", 1, "", 2},
        {"quit modified, no", "{ENTER}{RIGHT} {CTRL-Q}n", 0, "Save data?", 2},
        {"restart modified, no", "{ENTER}{RIGHT} {CTRL-R}n", 1, "Save data?", 2},
        {"quit modified, yes", "{ENTER}{RIGHT} {CTRL-Q}xy", 0, nullptr, 4},
        {"restart modified, yes", "{ENTER}{RIGHT} {CTRL-R}Y", 1, nullptr, 4},
        {"window closed unmodified", "{QUIT}", 0, "", 2},
        {"window closed modified, no", "{ENTER}{RIGHT} {QUIT}n", 0, "Save data?", 2},
        {"window closed modified, yes", "{ENTER}{RIGHT} {QUIT}y", 0, nullptr, 4},
    };
    for (const auto& c : cases) {
        harness_fresh_dir();
        harness_open("T");
        EXPECT_EQ(harness_keys(c.keys), 1) << c.name;
        EXPECT_EQ(test_keys_left(), 0u) << c.name;
        EXPECT_EQ(restart, c.restart_after) << c.name;
        if (c.row17 != nullptr) {
            EXPECT_EQ(test_row_text(17, 50), c.row17) << c.name;
        }
        EXPECT_EQ(harness_read_file("T.DAT").size(), c.file_size) << c.name;
        // Size 4 singles out the rows answered with yes, where the save must also have cleared
        // modified.
        if (c.file_size == 4) {
            EXPECT_EQ(modified, 0) << c.name;
        }
    }
}

// A save that fails on the way out keeps the user in the library, with the
// error on the message rows and the changes still counted; the next leave
// asks again, where yes saves and no leaves without saving.
TEST(CommandLoopLeave, FailedSaveStaysInTheLibrary) {
    struct Leave { const char* name; const char* keys; int restart_after; } leaves[] = {
        {"Ctrl-Q", "{CTRL-Q}", 0}, {"Ctrl-R", "{CTRL-R}", 1}, {"window closed", "{QUIT}", 0},
    };
    struct Answer { const char* keys; std::size_t file_size; } answers[] = {{"y", 4}, {"n", 2}};
    for (const Leave& leave : leaves) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(leave.name) + ", then " + answer.keys);
            harness_fresh_dir();
            harness_open("T");
            harness_keys("{ENTER}{RIGHT} ");
            // The failure is set after the move is played, so that it strikes the save and not an
            // earlier file operation. It is switched off below before the second leave, which has
            // to be able to save.
            lf_fail_operation(1);   // the save's open
            EXPECT_EQ(harness_keys(std::string(leave.keys) + "y"), 0);   // still reading commands
            lf_fail_operation(0);
            EXPECT_EQ(test_keys_left(), 0u);
            EXPECT_EQ(modified, 1);
            EXPECT_EQ(move_count, 2);
            EXPECT_EQ(test_row_text(17, 50), "T.DAT");
            // rfind with position 0 can match only at the very start, so this asks whether the row
            // begins with ERROR and leaves the rest of the text open.
            EXPECT_EQ(test_row_text(18, 50).rfind("ERROR", 0), 0u) << test_row_text(18, 50);
            // The failed save must leave the old file whole, still the 2 bytes of the root.
            EXPECT_EQ(harness_read_file("T.DAT").size(), 2u);

            // The answer is read only if "Save data?" is asked again.
            EXPECT_EQ(harness_keys(std::string(leave.keys) + answer.keys), 1);
            EXPECT_EQ(test_keys_left(), 0u);
            EXPECT_EQ(restart, leave.restart_after);
            EXPECT_EQ(harness_read_file("T.DAT").size(), answer.file_size);
        }
    }
}

// Closing the window inside any dialogue ends it as its cancel would and
// leaves through "Save data?": the y typed after the close answers that
// question, and the dialogue has changed nothing. Each case starts at the
// root of TREE in Update Mode, saved, and counted as changed.
TEST(CommandLoopLeave, QuitRequestEndsTheOpenDialogue) {
    const std::string to_a = "{RIGHT}{RIGHT} ";   // from the root, onto move a
    // prepare runs before the save and sets up what a dialogue needs, such as a comment or a mark
    // on a, followed by b to return to the root. Only the row that starts with Ctrl-R expects
    // restart 1: closing the window during its question does not turn the restart into a quit.
    struct Case {
        const char* name;
        std::string prepare;   // before the save
        std::string dialogue;  // keys that leave the dialogue open
        int restart_after;
    } cases[] = {
        {"delete, first question", "", to_a + "{CTRL-D}", 0},
        {"delete, second question", "", to_a + "{CTRL-D}y", 0},
        {"clear marks", "m", "{CTRL-X}", 0},
        {"copy, question", "", "{CTRL-C}", 0},
        {"copy, file name", "", "{CTRL-C}yab", 0},
        {"add table, question", "", "{CTRL-A}", 0},
        {"add table, file name", "", "{CTRL-A}yab", 0},
        {"add table, after a missing file", "", "{CTRL-A}yab{ENTER}", 0},
        {"search text", "", "sab", 0},
        {"search all comments?", to_a + "ehi{ENTER}b", "s{ENTER}", 0},
        {"search, next comment?", to_a + "ehi{ENTER}b", "shi{ENTER}", 0},
        {"find next mark?", to_a + "mb", "f", 0},
        {"editing a new comment", "", "exyz", 0},
        {"editing a comment", "ehello{ENTER}", "e{ESC}xyz", 0},
        {"save data? is not answered", "", "{CTRL-Q}", 0},
        {"closed twice", "", "", 0},
        {"restart's save data?", "", "{CTRL-R}", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness_fresh_dir();
        harness_open("T");
        harness_keys(TREE);
        harness_keys("{ENTER}" + c.prepare + "{CTRL-S}");
        const std::vector<std::uint8_t> saved = harness_read_file("T.DAT");
        // Set by hand although nothing differs from the file, so that "Save data?" must be asked.
        // The y then writes the library again, and the same bytes as before prove that the
        // unfinished dialogue left no trace in it.
        modified = 1;
        // The row with an empty dialogue closes the window twice. The first close brings up the
        // question and the second arrives while it is open, yet the y must still be the answer.
        EXPECT_EQ(harness_keys(c.dialogue + "{QUIT}" + (c.dialogue.empty() ? "{QUIT}" : "") + "y"), 1);
        EXPECT_EQ(test_keys_left(), 0u);
        EXPECT_EQ(restart, c.restart_after);
        EXPECT_EQ(modified, 0);
        EXPECT_EQ(harness_read_file("T.DAT"), saved);
        int files = 0;
        // A cancelled copy or table must not leave a file behind under the half-typed name ab, so
        // T.DAT has to be the sole entry in the directory.
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            EXPECT_EQ(entry.path().filename(), "T.DAT");
            ++files;
        }
        EXPECT_EQ(files, 1);
    }
}

// The display going away, wherever the program stands, ends the library as a
// quit request does; "Save data?" cannot be answered, so a changed library
// goes to a recovery file beside it and LIB.DAT stays as it was.
TEST(CommandLoopLeave, ALostDisplayKeepsTheChangesInARecoveryFile) {
    struct lost_case {
        const char* name;
        std::string before;   // keys after the change, before the display goes
        bool changed;
    };
    const lost_case cases[] = {
        {"waiting for a command", "", true},
        {"in the comment editor", "eabc", true},
        {"while Save data? is asked", "{CTRL-Q}", true},
        {"while a copy asks for its name", "{CTRL-C}yab", true},
        {"nothing changed", "", false},
    };
    for (const lost_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = harness_fresh_dir();
        harness_open("LIB");
        const std::vector<std::uint8_t> saved = harness_read_file("LIB.DAT");
        // The change is one new move, 121, which is in memory but not in LIB.DAT. The unchanged
        // case stays in Display Mode and adds nothing.
        const std::string change = c.changed ? "{ENTER}{RIGHT} " : "";
        // No answer follows {LOST}, unlike the closed window above, because a question without a
        // display would find no reply; the loop must end on its own.
        EXPECT_EQ(harness_keys(change + c.before + "{LOST}"), 1);
        EXPECT_EQ(test_keys_left(), 0u);
        EXPECT_EQ(restart, 0);
        EXPECT_EQ(harness_read_file("LIB.DAT"), saved);
        std::vector<std::string> recovered;
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name != "LIB.DAT") recovered.push_back(name);
        }
        if (!c.changed) {
            EXPECT_TRUE(recovered.empty());
            continue;
        }
        ASSERT_EQ(recovered.size(), 1u);
        // Only the beginning of the name is fixed; what follows it is not checked.
        EXPECT_EQ(recovered[0].rfind(".LIB.DAT.recovered-", 0), 0u) << recovered[0];
        // 0x78 is 120, the root, and 0x79 is 121, the new move. All the changed cases expect these
        // same four bytes, so neither the half-typed comment abc nor the interrupted copy may find
        // its way into the recovery file.
        EXPECT_EQ(harness_read_file(recovered[0].c_str()), (std::vector<std::uint8_t>{0x78, 0x00, 0x79, 0x40}));
        const std::string said = test_console_output();
        EXPECT_NE(said.find("The display is gone; the changes to " + std::string(dat_path) + " are saved in "),
                  std::string::npos)
            << said;
        // The next start-up of the library says where they are.
        test_backend_reset();
        // The backend reset just before has emptied the console output, so the text found here
        // must come from this second opening and not from the moment the display was lost.
        harness_open("LIB");
        EXPECT_NE(test_console_output().find("Changes to " + std::string(dat_path) + " that could not be saved are in "),
                  std::string::npos);
    }
}

// The names of the recovery files of a second taken already (another editor
// of the library lost its display then): the next free one is used, each
// file named at the next start-up, the newest first, and what was there is
// left as it was.
TEST(CommandLoopLeave, ALostDisplayTakesTheNextFreeRecoveryName) {
    harness_fresh_dir();
    harness_open("LIB");
    const std::vector<std::uint8_t> theirs = {0x78, 0x00, 0x77, 0x40};
    std::vector<std::string> placeholders;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 10; ++t) {   // whatever second the display goes in
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        placeholders.push_back(std::string(".LIB.DAT.recovered-") + stamp);
        harness_write_file(placeholders.back().c_str(), theirs);
    }
    EXPECT_EQ(harness_keys("{ENTER}{RIGHT} {LOST}"), 1);
    std::vector<std::string> added;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name == "LIB.DAT") continue;
        if (std::find(placeholders.begin(), placeholders.end(), name) == placeholders.end()) added.push_back(name);
        else EXPECT_EQ(harness_read_file(name.c_str()), theirs) << name;
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].size(), placeholders[0].size() + 2) << added[0];
    EXPECT_EQ(added[0].substr(added[0].size() - 2), ".2");
    EXPECT_EQ(harness_read_file(added[0].c_str()), (std::vector<std::uint8_t>{0x78, 0x00, 0x79, 0x40}));
    const std::string dir = std::filesystem::current_path().string() + "/";
    EXPECT_NE(test_console_output().find("are saved in " + dir + added[0]), std::string::npos) << test_console_output();

    test_backend_reset();
    harness_open("LIB");
    const std::string said = test_console_output();
    const std::string stem = added[0].substr(0, added[0].size() - 2);
    const std::size_t found_added = said.find("are in " + dir + added[0] + "\n");
    const std::size_t found_stem = said.find("are in " + dir + stem + "\n");
    EXPECT_NE(found_added, std::string::npos) << said;
    EXPECT_NE(found_stem, std::string::npos) << said;
    EXPECT_LT(found_added, found_stem) << said;
}

// A folder that refuses the recovery file (here a full disk): the changes go
// to the state directory, under the path of the library's folder, its
// missing parents made, and the terminal and the next start-up say so.
TEST(CommandLoopLeave, ALostDisplayOnAFullDiskKeepsTheChangesInTheStateDirectory) {
    if (geteuid() != 0) {
        if (std::getenv("CI") != nullptr) FAIL() << "needs root to mount a small tmpfs";
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    }
    const harness_tmpfs disk("full", "16k");
    ASSERT_TRUE(disk.mounted) << disk.why;
    const std::string& top = disk.top;
    const std::string& full = disk.dir;
    harness_open("LIB");
    const std::vector<std::uint8_t> saved = harness_read_file("LIB.DAT");
    // The rest of the disk filled up.
    std::FILE* filler = std::fopen("FILLER", "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(1024, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    EXPECT_EQ(harness_keys("{ENTER}{RIGHT} {LOST}"), 1);
    EXPECT_EQ(harness_read_file("LIB.DAT"), saved);
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(".")) beside.push_back(entry.path().filename());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"FILLER", "LIB.DAT"}));
    const std::string kept = top + "/state/tovrek/recovered" + full;
    std::vector<std::string> recovered;
    if (std::filesystem::exists(kept)) {
        for (const auto& entry : std::filesystem::directory_iterator(kept)) recovered.push_back(entry.path().filename());
    }
    ASSERT_EQ(recovered.size(), 1u) << test_console_output();
    EXPECT_EQ(recovered[0].rfind("LIB.DAT.recovered-", 0), 0u) << recovered[0];
    EXPECT_EQ(harness_read_file((kept + "/" + recovered[0]).c_str()), (std::vector<std::uint8_t>{0x78, 0x00, 0x79, 0x40}));
    EXPECT_NE(test_console_output().find("are saved in " + kept + "/" + recovered[0]), std::string::npos)
        << test_console_output();
    test_backend_reset();
    harness_open("LIB");
    EXPECT_NE(test_console_output().find("could not be saved are in " + kept + "/" + recovered[0]), std::string::npos)
        << test_console_output();
}
