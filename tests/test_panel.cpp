// Text cells, messages, the yes/no prompt and line input, read back from the
// pixels the test backend keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/test_backend.h"
#include "platform/video.h"
#include "screen/panel.h"
#include "screen/screen.h"
#include "support/harness.h"

namespace {

// Each test starts from a screen opened by harness_screen and closes it again in TearDown. The
// ASSERT in SetUp is fatal, so if the screen doesn't open the test body is skipped instead of
// reading pixels that were never drawn.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness_screen(), 1);
    }
    void TearDown() override { screen_close(); }
};

// Covers the whole screen in colour 1, so that what a band clears shows as 0.
void paint_screen() {
    gfx_fill_solid(1);
    // Bar corners are inclusive, hence the minus one on both sides. The fill colour has to be set
    // first, because the bar is drawn with it.
    gfx_bar(0, 0, GFX_WIDTH - 1, GFX_HEIGHT - 1);
}

// ---- Cell geometry ---------------------------------------------------------

struct CellCase {
    int row, column;
    int x, y;   // top left pixel of the cell
};

// The table follows x = (column - 1) * 8 and y = (row - 1) * 10 + 4. Cell 3,50 gives 49 * 8 = 392
// and 2 * 10 + 4 = 24. Only the left and right ends of each pixel row are sampled, not the pixels
// between them.
TEST_F(Panel, TextCellClearsOneBandFromTheCellToTheRightEdge) {
    const CellCase cases[] = {
        {1, 1, 0, 4},     {3, 50, 392, 24},  {6, 62, 488, 54},  {10, 65, 512, 94},
        {17, 50, 392, 164}, {19, 50, 392, 184},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.column);
        // Repainted for every case, so that a band cleared by an earlier case can't pass for this
        // one.
        paint_screen();
        text_cell(c.row, c.column);
        EXPECT_EQ(text_row, c.row);
        EXPECT_EQ(text_col, c.column);
        // The band: 9 pixel rows, from the cell's left edge to x = 639.
        for (int y = c.y; y <= c.y + 8; ++y) {
            EXPECT_EQ(test_pixel(c.x, y), 0) << "y " << y;
            EXPECT_EQ(test_pixel(GFX_WIDTH - 1, y), 0) << "y " << y;
        }
        // Untouched: the pixel row above, the separating row below, the left side.
        EXPECT_EQ(test_pixel(c.x, c.y - 1), 1);
        EXPECT_EQ(test_pixel(c.x, c.y + 9), 1);
        EXPECT_EQ(test_pixel(GFX_WIDTH - 1, c.y + 9), 1);
        // Column 1 starts at x = 0 and has no pixel to its left to look at.
        if (c.x > 0) {
            EXPECT_EQ(test_pixel(c.x - 1, c.y), 1);
        }
    }
}

// Rows are 10 pixels apart but a band clears only 9. Band 16 covers y = 154 to 162 and band 17
// starts at 164, so 163 keeps the painted colour.
TEST_F(Panel, NeighbouringBandsLeaveOnePixelRowBetweenThem) {
    paint_screen();
    text_cell(16, 50);
    text_cell(17, 50);
    EXPECT_EQ(test_pixel(392, 162), 0);   // last row of band 16
    EXPECT_EQ(test_pixel(392, 163), 1);   // the separator
    EXPECT_EQ(test_pixel(392, 164), 0);   // first row of band 17
}

TEST_F(Panel, MessagesAreDrawnAtTheCurrentCellInColourOne) {
    // The text goes through printf-style formatting, so the doubled percent comes out as one and
    // 42 fills the %d.
    show_at(17, 50, "Hello %d%%", 42);
    EXPECT_EQ(test_row_text(17, 50), "Hello 42%");
    EXPECT_EQ(test_cell_char(17, 49), ' ');
    EXPECT_EQ(text_row, 17);
    EXPECT_EQ(text_col, 50);   // show_msg leaves the cell where it was
    // Counts the set pixels in the 8 by 8 cell of the 'H'. Without the count a blank cell would
    // pass, since the loop accepts 0 as well as 1.
    int lit = 0;
    for (int y = 164; y < 172; ++y)
        for (int x = 392; x < 400; ++x) {
            std::uint8_t p = test_pixel(x, y);
            EXPECT_TRUE(p == 0 || p == 1);
            lit += p;
        }
    EXPECT_GT(lit, 0);
}

TEST_F(Panel, SelectingACellReplacesTheRestOfTheRowOnly) {
    show_at(18, 50, "a long first message");
    // Column 55 is the sixth cell of the message, so "a lon" in columns 50 to 54 survives and
    // everything from 55 on is cleared before "end" is drawn.
    show_at(18, 55, "end");
    EXPECT_EQ(test_row_text(18, 50), "a lonend");
    show_at(18, 50, "x");
    EXPECT_EQ(test_row_text(18, 50), "x");
}

TEST_F(Panel, TextAtMovesTheCellWithoutClearing) {
    show_at(17, 50, "AB");
    // "AB" fills columns 50 and 51. Moving to 53 leaves them alone and column 52 stays blank,
    // which gives "AB C". Selecting the cell with show_at would have cleared from 53 rightwards.
    text_at(17, 53);
    std::strcpy(msg_buf, "C");
    show_msg();
    EXPECT_EQ(test_row_text(17, 50), "AB C");
    EXPECT_EQ(text_row, 17);
    EXPECT_EQ(text_col, 53);
}

// ---- Yes/no prompt -------------------------------------------------------

struct AskCase {
    const char* name;
    const char* question;
    const char* keys;
    int answer;
    const char* row18;
    // Keys still queued after the answer. This shows that the prompt stops at the first valid key:
    // "nY" answers no and leaves the Y unread.
    std::size_t keys_left;
};

TEST_F(Panel, AskYesNoWaitsForOneOfItsFourKeys) {
    const AskCase cases[] = {
        {"Y after ignored keys", "Save data?", "x{ENTER}{ESC}{F1}Y", 1, "< Yes >", 0},
        {"lower y", "Save data?", "y", 1, "< Yes >", 0},
        {"N", "Save data?", "N", 0, "< No >", 0},
        {"lower n stops reading", "Save data?", "nY", 0, "< No >", 1},
        {"a percent in the question", "100% %s %d sure?", "y", 1, "< Yes >", 0},
    };
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.name);
        harness_fresh_dir();
        test_keys(c.keys);
        EXPECT_EQ(ask_yes_no(c.question), c.answer);
        // The question must come back character for character. The case with %s and %d would show
        // a question being used as a format string.
        EXPECT_EQ(test_row_text(17, 50), c.question);
        EXPECT_EQ(test_row_text(18, 50), c.row18);
        EXPECT_EQ(test_keys_left(), c.keys_left);
    }
}

// A closed window answers every question no, and stays pending so that
// the next question is answered too, except the question asked on the way
// out, which waits for Y or N and takes the request up.
TEST_F(Panel, AQuitRequestAnswersNoExceptOnTheWayOut) {
    struct Case {
        const char* name;
        // A pointer to the prompt under test, so that both variants go through the same checks.
        int (*ask)(const char*);
        const char* keys;
        int answer;
        const char* row18;
        std::size_t keys_left;
        bool pending_after;
    } cases[] = {
        {"the request answers no", ask_yes_no, "{QUIT}y", 0, "< No >", 1, true},
        {"keys before it are read first", ask_yes_no, "x{QUIT}y", 0, "< No >", 1, true},
        {"on the way out only Y answers", ask_yes_no_before_leaving, "{QUIT}xY", 1, "< Yes >", 0, false},
        {"on the way out, closed twice, then N", ask_yes_no_before_leaving, "{QUIT}{QUIT}n", 0, "< No >", 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness_fresh_dir();
        test_keys(c.keys);
        EXPECT_EQ(c.ask("Save data?"), c.answer);
        EXPECT_EQ(test_row_text(17, 50), "Save data?");
        EXPECT_EQ(test_row_text(18, 50), c.row18);
        EXPECT_EQ(test_keys_left(), c.keys_left);
        // Queues an ordinary key so that the read below has something to return when no request is
        // pending. KEY_QUIT_REQUEST comes back only if the prompt left the request standing.
        test_keys("z");
        EXPECT_EQ(kbd_getch() == KEY_QUIT_REQUEST, c.pending_after);
    }
}

TEST_F(Panel, AskYesNoShowsPressYNWhileWaiting) {
    test_keys("x");
    // The x is ignored, then the queue runs dry and the backend throws instead of blocking. That
    // freezes the screen as it looks while the prompt still waits.
    EXPECT_THROW(ask_yes_no("Delete?"), test_keys_exhausted);
    EXPECT_EQ(test_row_text(17, 50), "Delete?");
    EXPECT_EQ(test_row_text(18, 50), "Press Y/N");
}

// ---- Line input ------------------------------------------------------------

struct ReadCase {
    const char* name;
    int min_len, max_len;
    const char* keys;
    bool returns;           // false: the keys run out while read_line still waits
    // Compared only for cases that return; the empty strings in the other cases are placeholders.
    const char* result;     // when it returned
    // Includes the underscore drawn after the text. Null skips the comparison, as for the national
    // letters.
    const char* row18;
    const char* row19;
};

// With a maximum of 12, typing a to m stores a to l, refuses the m and puts the message on row 19.
// A following backspace removes both the message and the l, leaving "abcdefghijk_".
TEST_F(Panel, ReadLineTable) {
    const ReadCase cases[] = {
        {"min 1: Enter on empty does nothing", 1, 12, "{ENTER}ab{ENTER}", true, "ab", "ab_", ""},
        {"min 1: Enter on empty keeps waiting", 1, 12, "{ENTER}", false, "", "_", ""},
        {"backspace on empty does nothing", 1, 12, "{BS}a{BS}{BS}b{ENTER}", true, "b", "b_", ""},
        {"backspace removes the last character", 0, 12, "abc{BS}d{ENTER}", true, "abd", "abd_", ""},
        {"min 0: Enter at once gives empty text", 0, 20, "{ENTER}", true, "", "_", ""},
        {"13th character: Max message", 1, 12, "abcdefghijklm", false, "", "abcdefghijkl_",
         "Max 12 characters"},
        {"next key clears the Max message", 1, 12, "abcdefghijklm{BS}", false, "", "abcdefghijk_", ""},
        {"Enter still finishes at the maximum", 1, 12, "abcdefghijklm{ENTER}", true, "abcdefghijkl",
         "abcdefghijkl_", ""},
        {"a percent is a character", 1, 12, "50%d%s{ENTER}", true, "50%d%s", "50%d%s_", ""},
        {"tab, escape, 127 and 200 are ignored", 0, 12, "{TAB}{ESC}{#127}{#200}{#255}a{ENTER}", true, "a",
         "a_", ""},
        {"cursor up arrives as 0 then 'H'", 0, 12, "{UP}{ENTER}", true, "H", "H_", ""},
        {"the six national letters", 0, 12, "{#132}{#134}{#142}{#143}{#148}{#153}{ENTER}", true,
         "\x84\x86\x8e\x8f\x94\x99", nullptr, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        harness_fresh_dir();
        // The buffer holds max + 2; the bytes after it must stay untouched.
        char area[40];
        // The filler makes a stray write visible. With max_len 12 the bytes from index 14 to 39
        // must still be '#', with 20 those from 22.
        std::memset(area, '#', sizeof area);
        test_keys(c.keys);
        bool returned = true;
        int entered = -1;
        // A case that runs out of keys leaves read_line by exception, and the screen and the
        // buffer are still checked afterwards.
        try {
            entered = read_line(area, c.min_len, c.max_len, 0);
        } catch (const test_keys_exhausted&) {
            returned = false;
        }
        ASSERT_EQ(returned, c.returns);
        if (returned) {
            EXPECT_EQ(entered, 1);
            EXPECT_EQ(std::string(area), c.result);
            EXPECT_EQ(test_keys_left(), 0u);
        }
        // Stands outside the test for a normal return, so the bound also holds when input was cut
        // off halfway, for example just after a refused 13th character.
        for (std::size_t k = static_cast<std::size_t>(c.max_len) + 2; k < sizeof area; ++k)
            ASSERT_EQ(area[k], '#') << "byte " << k;
        if (c.row18 != nullptr) {
            EXPECT_EQ(test_row_text(18, 50), c.row18);
        }
        EXPECT_EQ(test_row_text(19, 50), c.row19);
    }
}

// A closed window ends the input with no text, even where Enter would not;
// so does Esc where the prompt may be left, and elsewhere Esc is no key.
TEST_F(Panel, ReadLineEndsEmptyOnAQuitRequestOrWhereAskedOnEsc) {
    struct end_case {
        const char* keys;
        // Passed as the last argument of read_line. The same keys "ab{ESC}c" cancel when it is 1,
        // while with 0 the Esc is skipped and the c is added to the text.
        int esc_cancels;
        int result;
        const char* text;
    };
    const end_case cases[] = {
        {"ab{QUIT}c", 0, LINE_QUIT, ""},
        {"{QUIT}", 0, LINE_QUIT, ""},
        {"abcdefghijklm{QUIT}", 0, LINE_QUIT, ""},
        {"ab{QUIT}c", 1, LINE_QUIT, ""},
        {"ab{ESC}c", 1, LINE_CANCELLED, ""},
        {"{ESC}", 1, LINE_CANCELLED, ""},
        {"ab{ESC}c{ENTER}", 0, LINE_TYPED, "abc"},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.keys);
        harness_fresh_dir();
        test_keys(c.keys);
        // The longest text of 12 plus 2 bytes, the size read_line may use.
        char buffer[14];
        // With the buffer prefilled, an empty result can only come from read_line storing a
        // terminator at index 0, even after "ab" was typed.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(read_line(buffer, 1, 12, c.esc_cancels), c.result);
        EXPECT_STREQ(buffer, c.text);
        // Also covers a quit that arrives while the Max message is showing: the message must be
        // gone on return.
        EXPECT_EQ(test_row_text(19, 50), "");
    }
}

TEST_F(Panel, ReadLineNationalLettersAreDrawnNotBlank) {
    test_keys("{#132}{ENTER}");
    char buffer[14];
    read_line(buffer, 1, 12, 0);
    EXPECT_NE(test_cell_char(18, 50), ' ');
    // The underscore in the very next column shows that the letter took exactly one cell.
    EXPECT_EQ(test_cell_char(18, 51), '_');
}

}  // namespace
