// The status rows, read back from the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/tree_commands.h"
#include "state/state.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/keys.h"
#include "platform/test_backend.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "screen/status.h"
#include "support/harness.h"

namespace {

// A new library: the root on the centre with three replies (9,8), (10,8) and
// (11,8) that have none of their own; the line stands at the root.
class Status : public ::testing::Test {
protected:
    // Builds the tree through the same calls the program uses. Each back_one returns to the root,
    // so the next square becomes its sibling and not its child. The nodes are numbered in order of
    // creation: root 1, then (9,8) is 2, (10,8) is 3 and (11,8) is 4, which the debug row test
    // relies on.
    void SetUp() override {
        ASSERT_EQ(harness_screen(), 1);
        fresh_library();
        add_or_go(CENTRE_POS);
        update_mode = 1;
        for (int column : {9, 10, 11}) {
            add_or_go(board_square(column, 8));
            back_one();
        }
        // Building the tree needed update mode; both flags go back to 0 so that a test starts in
        // display mode with a library that counts as unchanged.
        update_mode = 0;
        modified = 0;
        show_index = 0;
        ASSERT_EQ(the_index, 1);
    }
    // show_index is a global and outlives the fixture, so a test that switches it on must not
    // leave it on for the next.
    void TearDown() override {
        show_index = 0;
        screen_close();
    }
};

// comment_buf is filled from index 1, and comment_len leaves out the terminating zero. The 1
// passed to store_comment converts from display form, so afterwards the buffer no longer holds the
// text as given. The assertion leaves only this helper; the calling test runs on.
void give_comment(std::uint32_t node, const char* display_text) {
    comment_len = static_cast<std::uint32_t>(std::strlen(display_text));
    for (std::uint32_t k = 1; k <= comment_len; ++k) comment_buf[k] = static_cast<std::uint8_t>(display_text[k - 1]);
    ASSERT_EQ(store_comment(node, 1), 1);
}

// ---- Move row --------------------------------------------------------------

TEST_F(Status, MoveRowShowsTheMoveNumberAndTheMark) {
    struct Step {
        const char* name;
        int go_column;      // 0: take a move back
        bool mark;          // set the mark of the node reached
        const char* move;
        const char* mark_text;
    };
    const Step steps[] = {
        {"root", 0, false, "Move :  1", ""},
        {"reply, marked", 9, true, "Move :  2", "*** MARK ***"},
        {"back to the unmarked root", 0, false, "Move :  1", ""},
        {"marked root", 0, true, "Move :  1", "*** MARK ***"},
    };
    // The steps share one library, and each starts where the one before it ended. Step three thus
    // proves that the mark text of step two is wiped when the unmarked root is shown again.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.go_column == 0) {
            back_one();
        } else {
            go_child(board_square(s.go_column, 8));
        }
        if (s.mark) set_mark(the_index);
        show_move_row();
        // The twelve cells from column 50 hold the move part and column 62 starts the mark part.
        // Trailing blanks are not part of the text read back.
        EXPECT_EQ(test_row_text(6, 50, 12), s.move);
        EXPECT_EQ(test_row_text(6, 62), s.mark_text);
    }
}

// ---- Var row ---------------------------------------------------------------

TEST_F(Status, VarRowCountsRepliesAndEverythingBelow) {
    // The first number counts direct replies, the second the nodes at any depth below. Adding
    // (9,9) under (9,8) therefore turns 3 of 3 into 3 of 4 and leaves the first number alone.
    show_var_row(1);
    EXPECT_EQ(test_row_text(7, 50), "Var  :  3 of 3");
    EXPECT_EQ(var_node, 1);
    update_mode = 1;
    add_or_go(board_square(9, 8));
    add_or_go(board_square(9, 9));
    back_one();
    back_one();
    show_var_row(1);   // the same node: the old counts stay
    EXPECT_EQ(test_row_text(7, 50), "Var  :  3 of 3");
    // Clearing the row also forgets the node it was counted for, so the next call has to count
    // again even though the current node is the same.
    show_var_row(0);
    show_var_row(1);
    EXPECT_EQ(test_row_text(7, 50), "Var  :  3 of 4");
    go_child(board_square(9, 8));
    show_var_row(1);
    EXPECT_EQ(test_row_text(7, 50), "Var  :  1 of 1");
    EXPECT_EQ(var_node, the_index);
}

TEST_F(Status, VarRowIsRewrittenOnlyForANewNodeOrAfterClearing) {
    show_var_row(1);
    // A marker written over the row by hand: if show_var_row drew the row again, the counts would
    // replace it.
    show_at(7, 50, "stale");
    show_var_row(1);   // same node: the row is left as it is
    EXPECT_EQ(test_row_text(7, 50), "stale");

    show_var_row(0);   // cleared, and the next refresh writes it again
    EXPECT_EQ(test_row_text(7, 50), "");
    // 0 is no node's number, so it stands for a row that holds no counts.
    EXPECT_EQ(var_node, 0);
    show_var_row(1);
    EXPECT_EQ(test_row_text(7, 50), "Var  :  3 of 3");

    show_at(7, 50, "stale");
    go_child(board_square(10, 8));
    show_var_row(1);   // a new current node
    EXPECT_EQ(test_row_text(7, 50), "Var  :  0 of 0");
    back_one();
    show_var_row(1);   // and back again
    EXPECT_EQ(test_row_text(7, 50), "Var  :  3 of 3");
}

// ---- Space rows ------------------------------------------------------------

TEST_F(Status, SpaceRowsShowOnlyInUpdateMode) {
    struct Case {
        int update, changed;
        const char* row9;
        const char* row10;
        const char* updated;
        const char* row11;
    };
    // The root and its three replies use 4 nodes, so 7996 free means a pool of 8000. No comment is
    // stored, so the whole 20000 bytes are free. The second case shows that modified alone brings
    // up nothing outside update mode.
    const Case cases[] = {
        {0, 0, "", "", "", ""},
        {0, 1, "", "", "", ""},
        {1, 0, "SPACE LEFT", "Lib  :  7996", "", "Info : 20000"},
        {1, 1, "SPACE LEFT", "Lib  :  7996", "Updated", "Info : 20000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "update_mode " << c.update << ", modified " << c.changed);
        // The rows start out filled, so an expected empty row has to be blanked by show_space_rows
        // itself.
        for (int row : {9, 10, 11}) show_at(row, 50, "%s", "old text on this row");
        update_mode = static_cast<std::uint32_t>(c.update);
        modified = static_cast<std::uint32_t>(c.changed);
        recount_info_free();
        show_space_rows();
        EXPECT_EQ(test_row_text(9, 50), c.row9);
        EXPECT_EQ(test_row_text(10, 50, 15), c.row10);
        // Row 10 is read in two parts: 15 cells from column 50 for the node count, then from
        // column 65 for the word that depends on modified.
        EXPECT_EQ(test_row_text(10, 65), c.updated);
        EXPECT_EQ(test_row_text(11, 50), c.row11);
    }
}

TEST_F(Status, SpaceRowsFollowTheFreeNodesAndCommentBytes) {
    update_mode = 1;
    // Ten characters take ten bytes, as the end is marked inside the last one: 20000 - 10 = 19990.
    // The one added move brings 7996 down to 7995.
    give_comment(the_index, "ten chars!");
    add_or_go(board_square(1, 1));
    recount_info_free();
    show_space_rows();
    EXPECT_EQ(test_row_text(10, 50, 15), "Lib  :  7995");
    EXPECT_EQ(test_row_text(11, 50), "Info : 19990");
}

// ---- Comment row -----------------------------------------------------------

TEST_F(Status, CommentRowShowsTheCommentInDisplayForm) {
    give_comment(the_index, "50% win %d%s");   // no format directives
    // The old line is longer than the comment, so any of it left behind the new text would show in
    // the 80 cells read.
    show_at(1, 1, "%s", "an older and much longer line of text");
    show_comment_row();
    EXPECT_EQ(test_row_text(1, 1, 80), "C: 50% win %d%s");
}

TEST_F(Status, CommentRowShowsNationalLettersAsTheyWereTyped) {
    const char letters[] = {static_cast<char>(CP_a_UML), 'x', static_cast<char>(CP_O_UML), '\0'};
    give_comment(the_index, letters);
    show_comment_row();
    // "C: " fills columns 1 to 3, so the text starts in column 4. The stored form uses other codes
    // for these letters, so they match only if the row is drawn from the display form.
    EXPECT_EQ(test_cell_char(1, 4), static_cast<char>(CP_a_UML));
    EXPECT_EQ(test_cell_char(1, 5), 'x');
    EXPECT_EQ(test_cell_char(1, 6), static_cast<char>(CP_O_UML));
    EXPECT_EQ(test_cell_char(1, 7), ' ');
}

TEST_F(Status, CommentRowIsEmptyWithoutAComment) {
    give_comment(the_index, "on the root");
    go_child(board_square(9, 8));
    // The root's comment is put on the row by hand; moving to a reply without a comment must wipe
    // it.
    show_at(1, 1, "%s", "C: on the root");
    show_comment_row();
    EXPECT_EQ(test_row_text(1, 1, 80), "");
}

// ---- Debug rows ------------------------------------------------------------

TEST_F(Status, DebugRowsShowTheCurrentNodeWhileSwitchedOn) {
    go_child(board_square(10, 8));
    show_at(13, 50, "%s", "load report");
    show_at(14, 50, "%s", "load report");
    show_debug_rows();   // off: the rows are not touched
    EXPECT_EQ(test_row_text(13, 50), "load report");
    EXPECT_EQ(test_row_text(14, 50), "load report");

    show_index = 1;
    show_debug_rows();
    // Node 3 is the second reply made in SetUp. Its square 122 agrees with 16 * (8 - 1) + 10 for
    // column 10, row 8.
    EXPECT_EQ(test_row_text(13, 50), "the_index :   3");
    EXPECT_EQ(test_row_text(14, 50), "pos       : 122");
}

}  // namespace
