// The comment editor driven through the command loop: the key table, the
// edit line, the outcome and the write-back into the comment area.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/comment_edit.h"
#include "state/state.h"
#include "comments/editor.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/font.h"
#include "platform/keys.h"
#include "platform/test_backend.h"
#include "support/harness.h"
#include "support/library_check.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// A new library T in Update Mode, standing on the root.
void open_in_update_mode() {
    harness_fresh_dir();
    harness_open("T");
    harness_keys("{ENTER}");
}

// Comments of `total` bytes on a chain of fresh nodes hung below the root,
// off the current line, so that the arena's free space is set exactly.
void add_filler(int total) {
    std::uint32_t parent = 1;
    while (total > 0) {
        int len = total > COMMENT_MAX ? COMMENT_MAX : total;
        std::uint32_t n = node_alloc();
        ASSERT_NE(n, 0);
        node_init(n, 1, 0);
        insert_child(parent, n);
        for (int i = 1; i <= len; ++i) comment_buf[i] = 'f';
        comment_len = static_cast<std::uint32_t>(len);
        ASSERT_EQ(store_comment(n, 1), 1);
        parent = n;
        total -= len;
    }
}

bytes arena(std::uint32_t from, std::uint32_t count) {
    return bytes(info_area + from, info_area + from + count);
}

// The stored form of a plain ASCII text.
bytes stored(const std::string& text) {
    bytes b(text.begin(), text.end());
    b.back() |= 0x80;
    return b;
}

std::string display_text() {
    return std::string(reinterpret_cast<const char*>(comment_buf + 1), comment_len);
}

std::string row(int r) { return test_row_text(r, 50); }

// Every pixel of the glyph is lit in the cell; the glyph is drawn over what
// is there, so the cell need not match it alone.
bool glyph_covers_cell(int r, int column, int code) {
    int x = (column - 1) * 8;
    int y = (r - 1) * 10 + 4;
    for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
            if ((font_8x8[code][dy] & (0x80 >> dx)) && test_pixel(x + dx, y + dy) == 0) return false;
    return true;
}

}  // namespace

// ---- Key table, edit line and Pos row --------------------------------------

struct key_case {
    const char* keys;   // typed after E on a node without a comment
    const char* text;   // the text being edited afterwards, display form
    int pos;
};

class EditorKeys : public ::testing::TestWithParam<key_case> {};

TEST_P(EditorKeys, KeyChangesTextAndPosition) {
    const key_case& c = GetParam();
    open_in_update_mode();
    harness_keys(std::string("E") + c.keys);   // the script ends inside the editor
    EXPECT_EQ(display_text(), c.text);
    EXPECT_EQ(edit_pos, c.pos);

    char pos_row[40];
    std::snprintf(pos_row, sizeof pos_row, "Pos: %2d, Length: %2d", c.pos, static_cast<int>(std::string(c.text).size()));
    EXPECT_EQ(row(18), pos_row);
    EXPECT_TRUE(glyph_covers_cell(1, c.pos + 4, CP_SHADE));
    int elsewhere = c.pos == 1 ? 6 : 5;   // a text column away from the cursor
    EXPECT_FALSE(glyph_covers_cell(1, elsewhere, CP_SHADE));
    EXPECT_EQ(test_cell_char(1, 1), 'E');
    EXPECT_EQ(test_cell_char(1, 2), ':');
}

INSTANTIATE_TEST_SUITE_P(Table, EditorKeys, ::testing::Values(
    key_case{"", "", 1},
    key_case{"abc", "abc", 4},
    key_case{"abc{HOME}{BS}", "abc", 1},            // Backspace at 1
    key_case{"abc{DEL}", "abc", 4},                 // Del past the end
    key_case{"abc{RIGHT}{RIGHT}", "abc", 4},        // Right stops at length + 1
    key_case{"abc{LEFT}{RIGHT}", "abc", 4},         // ... and reaches it
    key_case{"abc{LEFT}{DEL}", "ab", 3},            // Del on the last character
    key_case{"abc{HOME}{LEFT}", "abc", 1},          // Left stops at 1
    key_case{"abc{HOME}{DEL}", "bc", 1},
    key_case{"abc{BS}", "ab", 3},
    key_case{"abc{LEFT}{LEFT}X", "aXbc", 3},        // inserts in front of edit_pos
    key_case{"abc{HOME}{RIGHT}{END}", "abc", 4},
    key_case{"abc{ESC}", "", 1},
    key_case{"abc{ESC}z", "z", 2},
    key_case{"abc{INS}", "", 1},                    // no old text: Ins empties
    key_case{"a{F1}b{UP}c", "abc", 4},             // scan codes are not typed text
    key_case{"a{TAB}{#127}{#200}{#1}b", "ab", 3},   // other codes are ignored
    key_case{"a[b", "a\x8e" "b", 4},                // '[' types A-umlaut
    key_case{"\\]{{|}", "\x99\x8f\x84\x94\x86", 6},
    key_case{"{#132}{#134}{#142}{#143}{#148}{#153}", "\x84\x86\x8e\x8f\x94\x99", 7},
    key_case{"%d%s", "%d%s", 5}));

struct word_case {
    const char* text;    // typed first; the cursor is then at its end
    const char* moves;
    int pos;
};

class EditorWords : public ::testing::TestWithParam<word_case> {};

TEST_P(EditorWords, CtrlArrowsJumpByWord) {
    open_in_update_mode();
    harness_keys(std::string("E") + GetParam().text + GetParam().moves);
    EXPECT_EQ(edit_pos, GetParam().pos);
    EXPECT_EQ(display_text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, EditorWords, ::testing::Values(
    word_case{"ab  cd ef", "{HOME}{CTRL-RIGHT}", 5},
    word_case{"ab  cd ef", "{HOME}{CTRL-RIGHT}{CTRL-RIGHT}", 8},
    word_case{"ab  cd ef", "{HOME}{CTRL-RIGHT}{CTRL-RIGHT}{CTRL-RIGHT}", 10},
    word_case{"ab  cd ef", "{HOME}{CTRL-RIGHT}{CTRL-RIGHT}{CTRL-RIGHT}{CTRL-RIGHT}", 10},
    word_case{"ab  cd ef", "{CTRL-LEFT}", 8},
    word_case{"ab  cd ef", "{CTRL-LEFT}{CTRL-LEFT}", 5},
    word_case{"ab  cd ef", "{CTRL-LEFT}{CTRL-LEFT}{CTRL-LEFT}", 1},
    word_case{"ab  cd ef", "{CTRL-LEFT}{CTRL-LEFT}{CTRL-LEFT}{CTRL-LEFT}", 1},
    word_case{"ab  cd ef", "{HOME}{RIGHT}{RIGHT}{RIGHT}{CTRL-LEFT}", 1},    // from a space between words
    word_case{"ab  cd ef", "{HOME}{RIGHT}{RIGHT}{RIGHT}{CTRL-RIGHT}", 5},
    word_case{"ab  cd ef", "{LEFT}{CTRL-LEFT}", 8},                         // inside a word: its start
    word_case{"ab   cd", "{CTRL-LEFT}{CTRL-LEFT}", 1},                      // over a run of spaces
    word_case{"ab   cd", "{HOME}{CTRL-RIGHT}", 6}));

TEST(Editor, EditLineShowsTheQuotedText) {
    open_in_update_mode();
    harness_keys("Ea b{HOME}");
    EXPECT_EQ(test_row_text(1, 6, 4), " b\"");   // column 4 + i holds character i
    EXPECT_EQ(test_cell_char(1, 4), '"');
    EXPECT_EQ(test_cell_char(1, 6), ' ');
}

// ---- Outcome and write-back ----------------------------------------------

struct outcome_case {
    const char* old_text;   // comment written first ("" = none)
    const char* keys;       // the editing session, after E
    const char* message;    // row 17
    int modified;
    const char* result;     // the node's comment afterwards, display form ("" = none)
};

class EditorOutcome : public ::testing::TestWithParam<outcome_case> {};

TEST_P(EditorOutcome, MessageModifiedAndStoredText) {
    const outcome_case& c = GetParam();
    open_in_update_mode();
    if (*c.old_text) harness_keys(std::string("E") + c.old_text + "{ENTER}");
    std::uint32_t old_info = lib_pool[the_index].info;
    modified = 0;
    harness_keys(std::string("E") + c.keys);
    EXPECT_EQ(row(17), c.message);
    EXPECT_EQ(row(18), "");                     // the Pos row is cleared
    EXPECT_EQ(modified, c.modified);
    load_comment(the_index, 1);
    EXPECT_EQ(display_text(), c.result);
    if (*c.result == '\0') {
        EXPECT_EQ(lib_pool[the_index].info, 0);
    }
    if (*c.old_text && *c.result) {
        EXPECT_EQ(lib_pool[the_index].info, old_info);   // rewritten in place
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EditorOutcome, ::testing::Values(
    outcome_case{"", "{ENTER}", "No comment", 0, ""},
    outcome_case{"", "    {ENTER}", "No comment", 0, ""},
    outcome_case{"", "  hi  there {ENTER}", "Added comment", 1, "hi  there"},
    outcome_case{"abcdef", "{END}{BS}{BS}{BS}{ENTER}", "Updated comment", 1, "abc"},
    outcome_case{"abcdef", "{HOME}{DEL}{#97}{ENTER}", "Unchanged comment", 0, "abcdef"},  // retyped: same text
    outcome_case{"abcdef", "{HOME}X{DEL}{ENTER}", "Updated comment", 1, "Xbcdef"},
    outcome_case{"abcdef", "{ENTER}", "Unchanged comment", 0, "abcdef"},
    outcome_case{"abcdef", "{END}xyz{INS}{ENTER}", "Unchanged comment", 0, "abcdef"},
    outcome_case{"abcdef", "{HOME}{DEL}{DEL}{INS}{ENTER}", "Unchanged comment", 0, "abcdef"},
    outcome_case{"abcdef", "{ESC}{ENTER}", "Deleted comment", 1, ""},
    outcome_case{"abcdef", "{ESC}   {ENTER}", "Deleted comment", 1, ""},
    outcome_case{"abcdef", "{HOME} {END} {ENTER}", "Unchanged comment", 0, "abcdef"}));

// Closing the window while editing leaves the comment, the comment area and
// modified as they were before E.
TEST(Editor, QuitRequestKeepsTheCommentAsItWas) {
    struct Case { const char* old_text; const char* keys; } cases[] = {
        {"", "xyz"},
        {"abcdef", "{ESC}"},
        {"abcdef", "{END}ghijklmnop"},
        {"abcdef", "{HOME}{DEL}{DEL}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old_text) + " / " + c.keys);
        open_in_update_mode();
        if (*c.old_text) harness_keys(std::string("E") + c.old_text + "{ENTER}");
        modified = 0;
        std::uint32_t old_info = lib_pool[the_index].info;
        const bytes area_before = arena(0, INFO_SIZE + 1);
        const std::uint32_t next_before = info_next;
        EXPECT_EQ(harness_keys(std::string("E") + c.keys + "{QUIT}"), 1);   // left without asking
        EXPECT_EQ(modified, 0);
        EXPECT_EQ(lib_pool[the_index].info, old_info);
        EXPECT_EQ(info_next, next_before);
        EXPECT_TRUE(arena(0, INFO_SIZE + 1) == area_before);
        load_comment(the_index, 1);
        EXPECT_EQ(display_text(), c.old_text);
    }
}

TEST(Editor, BracketsAreStoredInSevenBitForm) {
    open_in_update_mode();
    harness_keys("Ea[b{ENTER}");
    std::uint32_t at = lib_pool[the_index].info;
    ASSERT_NE(at, 0);
    EXPECT_EQ(arena(at, 3), (bytes{97, 91, 226}));
    EXPECT_EQ(test_row_text(1, 1, 8), "C: a\x8e" "b");   // the comment row, display form
}

// ---- edit_max and the refusal --------------------------------------------

struct max_case {
    const char* comment;   // on the root before the filler
    int filler;            // bytes of other comments
    int max;
};

class EditorMax : public ::testing::TestWithParam<max_case> {};

TEST_P(EditorMax, LimitFollowsFreeSpace) {
    const max_case& c = GetParam();
    open_in_update_mode();
    if (*c.comment) harness_keys(std::string("E") + c.comment + "{ENTER}");
    add_filler(c.filler);
    harness_keys("E");
    EXPECT_EQ(edit_max, c.max);
    char expect[40];
    std::snprintf(expect, sizeof expect, "<Edit>   Max   : %d", c.max);
    EXPECT_EQ(row(17), expect);

    // Typing far past the limit keeps exactly edit_max characters, and they are stored.
    harness_keys("E{ESC}" + std::string(80, 'z') + "{ENTER}");
    load_comment(the_index, 1);
    EXPECT_EQ(display_text(), std::string(static_cast<std::size_t>(c.max), 'z'));
    recount_info_free();
    EXPECT_EQ(info_free + c.max, 20000 - c.filler);
}

INSTANTIATE_TEST_SUITE_P(Table, EditorMax, ::testing::Values(
    max_case{"", 19970, 30},
    max_case{"abcdefghijkl", 19988, 12},
    max_case{"abcdefghij", 19925, 70},
    max_case{"", 0, 70}));

// Counters that promise more room than there is: the store refuses, the
// outcome stays as decided and the node is left without a comment.
TEST(Editor, RefusedStoreIsReported) {
    open_in_update_mode();
    add_filler(20000);
    recount_info_free();
    info_free = 5;
    modified = 0;
    test_keys("ab{ENTER}");
    edit_comment_command();
    EXPECT_EQ(row(19), "ERROR: Failed to add comment");
    EXPECT_EQ(row(17), "Garbage Collect - wait...");
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(lib_pool[the_index].info, 0);
    EXPECT_EQ(info_next, 20001);
    EXPECT_EQ(info_holes, 0);
}

TEST(Editor, NoRoomForANewComment) {
    open_in_update_mode();
    add_filler(20000);
    harness_keys("Ex");   // x is no command; the editor must not have started
    EXPECT_EQ(row(17), "No remaining space!");
    EXPECT_EQ(row(18).rfind("Time:", 0), 0u);
    EXPECT_EQ(test_cell_char(1, 1), ' ');
    EXPECT_EQ(lib_pool[the_index].info, 0);
}

// ---- Growth: in place, in the tail, after compaction ---------------------

namespace {

// Moves A, B, C in a line below the root with the comments abc, def, ghi at
// offsets 1, 4 and 7; B's comment is then deleted, leaving three holes right
// after A's run. Ends standing on A.
void three_runs_with_hole() {
    open_in_update_mode();
    harness_keys("{RIGHT}{SPACE}Eabc{ENTER}{RIGHT}{SPACE}Edef{ENTER}{RIGHT}{SPACE}Eghi{ENTER}");
    harness_keys("BE{ESC}{ENTER}B");
}

}  // namespace

struct growth_case {
    const char* keys;       // after E on A
    int info;               // A's offset afterwards
    const char* text;       // A's stored text
    int holes;
    int next;
};

class EditorGrowth : public ::testing::TestWithParam<growth_case> {};

TEST_P(EditorGrowth, GrowsIntoHolesOrTail) {
    const growth_case& c = GetParam();
    three_runs_with_hole();
    std::uint32_t a = the_index;
    ASSERT_EQ(lib_pool[a].info, 1);
    ASSERT_EQ(info_holes, 3);
    harness_keys(std::string("E") + c.keys);
    EXPECT_EQ(lib_pool[a].info, c.info);
    EXPECT_EQ(arena(static_cast<std::uint32_t>(c.info), static_cast<std::uint32_t>(std::string(c.text).size())),
              stored(c.text));
    EXPECT_EQ(info_holes, c.holes);
    EXPECT_EQ(info_next, c.next);
    EXPECT_EQ(arena(7, 3), stored("ghi"));   // C never moves
    EXPECT_EQ(row(17), "Updated comment");
}

INSTANTIATE_TEST_SUITE_P(Table, EditorGrowth, ::testing::Values(
    growth_case{"{END}x{ENTER}", 1, "abcx", 2, 10},
    growth_case{"{END}xyz{ENTER}", 1, "abcxyz", 0, 10},        // exactly the three holes
    growth_case{"{END}wxyz{ENTER}", 10, "abcwxyz", 6, 17},     // one more: into the tail
    growth_case{"{END}{BS}{ENTER}", 1, "ab", 4, 10}));

// The zeroed bytes of a run released at the end of the used region lie past
// info_next: they are no holes to grow into.
TEST(Editor, GrowthAfterTheLastRunIgnoresBytesPastTheEnd) {
    open_in_update_mode();
    harness_keys("{RIGHT}{SPACE}Eabc{ENTER}{RIGHT}{SPACE}Edef{ENTER}E{ESC}{ENTER}B");
    std::uint32_t a = the_index;
    ASSERT_EQ(info_next, 4);
    ASSERT_EQ(info_holes, 0);
    harness_keys("E{END}x{ENTER}");
    EXPECT_EQ(free_after, 0);
    EXPECT_EQ(lib_pool[a].info, 1);
    EXPECT_EQ(arena(1, 4), stored("abcx"));
    EXPECT_EQ(info_holes, 0);
    EXPECT_EQ(info_next, 5);
}

TEST(Editor, GrowthInTailLeavesOldRunAsHoles) {
    three_runs_with_hole();
    harness_keys("E{END}wxyz{ENTER}");
    EXPECT_EQ(arena(1, 6), bytes(6, 0));
}

// A's abc at 1 with other comments behind it up to a tail of 5 bytes: the
// room test after releasing A sees the freed run as holes, not as tail.
struct tail_case {
    const char* keys;       // after E on A
    int info;
    const char* text;
    int holes;
    int next;
    const char* message;
};

class EditorTail : public ::testing::TestWithParam<tail_case> {};

TEST_P(EditorTail, CompactsOnlyWhenTheTailIsShort) {
    const tail_case& c = GetParam();
    open_in_update_mode();
    harness_keys("{RIGHT}{SPACE}Eabc{ENTER}");
    std::uint32_t a = the_index;
    add_filler(20000 - 3 - 5);
    ASSERT_EQ(info_next, 20001 - 5);
    harness_keys(std::string("E") + c.keys);
    EXPECT_EQ(row(17), c.message);
    EXPECT_EQ(lib_pool[a].info, c.info);
    EXPECT_EQ(arena(static_cast<std::uint32_t>(c.info), static_cast<std::uint32_t>(std::string(c.text).size())),
              stored(c.text));
    EXPECT_EQ(info_holes, c.holes);
    EXPECT_EQ(info_next, c.next);
}

INSTANTIATE_TEST_SUITE_P(Table, EditorTail, ::testing::Values(
    tail_case{"{END}de{ENTER}", 20001 - 5, "abcde", 3, 20001, "Updated comment"},
    tail_case{"{END}def{ENTER}", 20001 - 8, "abcdef", 0, 20001 - 2, "Garbage Collect - wait..."}));

TEST(Editor, CompactionFindsAHoleInTheMiddle) {
    // abc@1 def@4 ghi@7 jk@10, filler from 12 to the end; B and D deleted.
    open_in_update_mode();
    harness_keys("{RIGHT}{SPACE}Eabc{ENTER}{RIGHT}{SPACE}Edef{ENTER}{RIGHT}{SPACE}Eghi{ENTER}"
                 "{RIGHT}{SPACE}Ejk{ENTER}");
    std::uint32_t d = the_index;
    std::uint32_t filler_head = 0;
    add_filler(20000 - 11);
    for (std::uint32_t n = lib_pool[1].child; n != 0; n = lib_pool[n].sibling)
        if (lib_pool[n].pos == 1) filler_head = n;
    ASSERT_NE(filler_head, 0);
    harness_keys("E{ESC}{ENTER}BBE{ESC}{ENTER}B");   // D, then B emptied; on A
    std::uint32_t a = the_index;
    std::uint32_t c = lib_pool[lib_pool[a].child].child;
    ASSERT_EQ(lib_pool[c].child, d);
    ASSERT_EQ(info_holes, 5);
    ASSERT_EQ(info_next, 20001);

    harness_keys("E{END}defgh{ENTER}");
    EXPECT_EQ(row(17), "Garbage Collect - wait...");
    EXPECT_EQ(lib_pool[c].info, 1);            // C slid to the front
    EXPECT_EQ(arena(1, 3), stored("ghi"));
    EXPECT_EQ(lib_pool[a].info, 4);            // A rewritten in the merged hole
    EXPECT_EQ(arena(4, 8), stored("abcdefgh"));
    EXPECT_EQ(lib_pool[filler_head].info, 12);  // the runs behind stay put
    EXPECT_EQ(info_holes, 0);
    EXPECT_EQ(info_next, 20001);
    EXPECT_EQ(modified, 1);
}

TEST(Editor, CompactionToTheEndThenAppends) {
    // abc@1 def@4 ghi@7, filler, jk at the very end; B and D deleted.
    open_in_update_mode();
    harness_keys("{RIGHT}{SPACE}Eabc{ENTER}{RIGHT}{SPACE}Edef{ENTER}{RIGHT}{SPACE}Eghi{ENTER}");
    add_filler(20000 - 9 - 2);
    harness_keys("{RIGHT}{SPACE}Ejk{ENTER}");
    ASSERT_EQ(info_next, 20001);
    harness_keys("E{ESC}{ENTER}BBE{ESC}{ENTER}B");
    std::uint32_t a = the_index;
    std::uint32_t c = lib_pool[lib_pool[a].child].child;
    ASSERT_EQ(info_next, 20001 - 2);
    ASSERT_EQ(info_holes, 3);

    harness_keys("E{END}defgh{ENTER}");
    EXPECT_EQ(row(17), "Garbage Collect - wait...");
    EXPECT_EQ(lib_pool[c].info, 1);
    EXPECT_EQ(info_next, 20001);
    EXPECT_EQ(info_holes, 0);
    EXPECT_EQ(lib_pool[a].info, 20001 - 8);     // appended after every run
    EXPECT_EQ(arena(20001 - 8, 8), stored("abcdefgh"));
    recount_info_free();
    EXPECT_EQ(info_free, 0);
}
