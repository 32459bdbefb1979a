// The screen font: a few glyphs against their drawings, the rules that keep
// every glyph readable and unambiguous, and reading drawn text back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/test_backend.h"

namespace {

// Every byte the program draws: printable ASCII, the national letters and the
// editor's shaded block.
std::vector<int> covered_codes() {
    std::vector<int> codes;
    for (int c = 32; c <= 126; ++c) codes.push_back(c);
    for (int c : {CP_a_UML, CP_a_RING, CP_A_UML, CP_A_RING, CP_o_UML, CP_O_UML, CP_SHADE}) codes.push_back(c);
    return codes;
}

bool is_covered(int code) {
    for (int c : covered_codes()) {
        if (c == code) return true;
    }
    return false;
}

std::string glyph_picture(int code) {
    std::string picture;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) picture += (font_8x8[code][row] & (0x80 >> col)) ? 'X' : '.';
        picture += '\n';
    }
    return picture;
}

TEST(Font, GlyphsMatchTheirDrawings) {
    struct glyph_case {
        int code;
        const char* picture;
    };
    const glyph_case cases[] = {
        {'A',
         "..XXX...\n"
         ".XX.XX..\n"
         "XX...XX.\n"
         "XX...XX.\n"
         "XXXXXXX.\n"
         "XX...XX.\n"
         "XX...XX.\n"
         "........\n"},
        {'g',
         "........\n"
         "........\n"
         ".XXXXXX.\n"
         "XX...XX.\n"
         "XX...XX.\n"
         ".XXXXXX.\n"
         ".....XX.\n"
         "XXXXXX..\n"},
        {CP_a_UML,
         ".XX.XX..\n"
         "........\n"
         ".XXXX...\n"
         "....XX..\n"
         ".XXXXX..\n"
         "XX..XX..\n"
         ".XXX.XX.\n"
         "........\n"},
        {CP_SHADE,
         "X.X.X.X.\n"
         ".X.X.X.X\n"
         "X.X.X.X.\n"
         ".X.X.X.X\n"
         "X.X.X.X.\n"
         ".X.X.X.X\n"
         "X.X.X.X.\n"
         ".X.X.X.X\n"},
    };
    for (const glyph_case& c : cases) {
        EXPECT_EQ(glyph_picture(c.code), c.picture) << "code " << c.code;
    }
}

TEST(Font, CoveredGlyphsAreDrawnAndAllDistinct) {
    const std::vector<int> codes = covered_codes();
    for (int a : codes) {
        if (a != ' ') {
            EXPECT_NE(glyph_picture(a), glyph_picture(' ')) << "code " << a << " is blank";
        }
        for (int b : codes) {
            if (a < b) {
                EXPECT_NE(glyph_picture(a), glyph_picture(b)) << "codes " << a << " and " << b;
            }
        }
    }
    for (int code = 0; code < 256; ++code) {
        if (!is_covered(code)) {
            EXPECT_EQ(glyph_picture(code), glyph_picture(' ')) << "code " << code;
        }
    }
}

// Row 7 belongs to descenders and column 7 to the gap between characters,
// so text rows and neighbouring characters never run together.
TEST(Font, OnlyDescendersUseTheBottomRow) {
    const std::string descenders = "gjpqy,;_";
    for (int code : covered_codes()) {
        if (code == CP_SHADE) continue;   // a full-cell block
        const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
        EXPECT_EQ(font_8x8[code][7] != 0, descends) << "code " << code;
        if (code == '_') continue;   // underscores join up
        for (int row = 0; row < 8; ++row) {
            EXPECT_EQ(font_8x8[code][row] & 1, 0) << "code " << code << " row " << row;
        }
    }
}

class FontReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        test_backend_reset();
        gfx_clear();
        gfx_set_bk_color(7);
        gfx_set_color(1);
    }
    // The text cell (row, column) the way the panel places it.
    static void draw_at(int row, int column, const std::string& text) {
        gfx_text((column - 1) * 8, (row - 1) * 10 + 4, text.c_str());
    }
};

TEST_F(FontReadBack, DrawnTextReadsBackCellByCell) {
    std::string all;
    for (int code : covered_codes()) all += static_cast<char>(code);
    // Eighty cells to a row; the last row is left partly empty.
    for (std::size_t start = 0, row = 1; start < all.size(); start += 80, row += 2) {
        const std::string part = all.substr(start, 80);
        draw_at(static_cast<int>(row), 1, part);
        std::string expected = part;
        expected.erase(expected.find_last_not_of(' ') + 1);
        EXPECT_EQ(test_row_text(static_cast<int>(row), 1, 80), expected);
    }
}

TEST_F(FontReadBack, CellsReadAsDrawnBlankOrUnknown) {
    draw_at(17, 50, "Max 12 characters");
    draw_at(1, 1, "C: \x84ppen \x99");
    gfx_set_color(15);
    draw_at(18, 50, "< Yes >");
    gfx_fill_solid(1);
    gfx_bar(0, 184, 7, 191);   // row 19, column 1: a solid cell

    struct cell_case {
        int row, column;
        char expected;
    };
    const cell_case cases[] = {
        {17, 50, 'M'},
        {17, 58, 'h'},
        {17, 53, ' '},
        {1, 4, static_cast<char>(CP_a_UML)},
        {1, 10, static_cast<char>(CP_O_UML)},
        {18, 52, 'Y'},   // any colour other than 0 reads as set
        {19, 1, '?'},
        {19, 2, ' '},
        {20, 1, ' '},   // partly below the screen
    };
    for (const cell_case& c : cases) {
        EXPECT_EQ(test_cell_char(c.row, c.column), c.expected) << "row " << c.row << " column " << c.column;
    }
    EXPECT_EQ(test_row_text(17, 50), "Max 12 characters");
    EXPECT_EQ(test_row_text(17, 54, 3), "12");
    EXPECT_EQ(test_row_text(1, 1, 10), "C: \x84ppen \x99");
    EXPECT_EQ(test_row_text(2, 1, 10), "");
}

// Text drawn one pixel off its cell no longer matches a glyph.
TEST_F(FontReadBack, MisplacedTextDoesNotReadAsText) {
    gfx_text(8 * 49 + 1, 16 * 10 + 4, "Move");
    EXPECT_NE(test_row_text(17, 50, 4), "Move");
    gfx_clear();
    gfx_text(8 * 49, 16 * 10 + 5, "Move");
    EXPECT_NE(test_row_text(17, 50, 4), "Move");
}

}  // namespace
