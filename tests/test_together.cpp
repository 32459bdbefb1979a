// What the newer parts of the editor do to each other: an undo takes back
// what a click, the VCF search's line and a merge added, the pane's note of
// a merge says what it did not take, and the foul markers follow an undo.
#include <gtest/gtest.h>

#include <string>

#include "library/line.h"
#include "platform/test_backend.h"
#include "rules/rules.h"
#include "screen/rows.h"
#include "state/geometry.h"
#include "state/state.h"
#include "support/harness.h"
#include "support/library_check.h"

namespace {

std::string click_on(const char* name) {
    std::uint8_t square = parse_square(name);
    return "{CLICK " + std::to_string(13 * square_column(square)) + "," + std::to_string(13 * square_row(square)) +
           "}";
}

}  // namespace

TEST(Together, UndoTakesBackWhatAClickAdded) {
    harness_fresh_dir();
    harness_open("T");
    harness_keys("{ENTER}" + click_on("i9") + click_on("j10"));
    ASSERT_EQ(move_count, 3);
    const std::uint32_t used = lib_used;
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(test_row_text(ROW_MESSAGE_1, COL_PANEL), "Undone: Added move j10");
    EXPECT_EQ(lib_used, used - 1);
    EXPECT_EQ(move_count, 2);
    harness_keys("{CTRL-Y}");
    EXPECT_EQ(test_row_text(ROW_MESSAGE_1, COL_PANEL), "Redone: Added move j10");
    EXPECT_EQ(lib_used, used);
    EXPECT_EQ(library_check(), "");
}

TEST(Together, UndoTakesBackTheVcfLineInOneStep) {
    harness_fresh_dir();
    harness_open("T");
    game_rule = RULE_FREESTYLE;
    harness_keys("{ENTER}");
    for (const char* name : {"a1", "i8", "a2", "j8", "a3"}) harness_keys(click_on(name));
    ASSERT_EQ(move_count, 6);
    const std::uint32_t used = lib_used;
    harness_keys("v{ENTER}");
    ASSERT_EQ(lib_used, used + 3);
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(lib_used, used);
    EXPECT_EQ(move_count, 6);
    EXPECT_EQ(library_check(), "");
    game_rule = RULE_NONE;
}

TEST(Together, AMergesNoteAndItsUndo) {
    harness_fresh_dir();
    harness_open("THEIRS");
    harness_keys("{ENTER}" + click_on("i9") + "eTheirs{ENTER}" + click_on("g7") + "{CTRL-S}{CTRL-R}");
    harness_open("OURS");
    harness_keys("{ENTER}" + click_on("i9") + "eOurs{ENTER}" + click_on("j10"));
    const std::uint32_t used = lib_used;
    harness_keys("{CTRL-A}yTHEIRS{ENTER}");
    EXPECT_STREQ(pane_note, "Comments not taken: 1");
    EXPECT_EQ(lib_used, used + 1);   // g7 below i9
    harness_keys("{CTRL-Z}");
    EXPECT_EQ(test_row_text(ROW_MESSAGE_1, COL_PANEL), "Undone: Merged 1 move");
    EXPECT_EQ(lib_used, used);
    EXPECT_EQ(library_check(), "");
}
