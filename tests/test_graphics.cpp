// The drawing primitives as the board and the text panel use them: exact
// pixels of lines, bars, discs and text, and the PNG read-back of the frame.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/test_backend.h"

namespace {

// Corners are inclusive pixel coordinates, so {5, 6, 5, 6} is one pixel. A box with left greater
// than right holds no pixels, and the bar cases use {1, 0, 0, 0} for that.
struct box {
    int left, top, right, bottom;
};

// Counts the pixels whose stored value is not 0, whatever their colour. A pixel painted with value
// 0 is indistinguishable here from one never drawn, so tests that care about it draw on a coloured
// ground first.
int count_set(box b) {
    int n = 0;
    for (int y = b.top; y <= b.bottom; ++y) {
        for (int x = b.left; x <= b.right; ++x) n += test_pixel(x, y) != 0;
    }
    return n;
}

// Compared with count_set over a smaller box, this exposes stray pixels: if the two counts agree,
// nothing is set outside that box.
int count_set_everywhere() {
    return count_set({0, 0, GFX_WIDTH - 1, GFX_HEIGHT - 1});
}

class Graphics : public ::testing::Test {
protected:
    // Gives each test a blank screen, drawing colour 1 and a solid fill of 1. The background
    // colour 7 does not disturb the counts, because blank pixels still hold 0; it only changes how
    // 0 is shown.
    void SetUp() override {
        test_backend_reset();
        gfx_clear();
        gfx_set_bk_color(7);
        gfx_set_color(1);
        gfx_fill_solid(1);
    }
};

// ---------------------------------------------------------------------------
// Lines

struct line_case {
    const char* name;
    int x1, y1, x2, y2;
    int pixels;   // set pixels expected on the screen
};

// The expected count is the longer of the two axis distances plus one, since both ends are drawn.
// The horizontal case gives 195 - 13 + 1 = 183, and the steep one max(5, 40) + 1 = 41. A gap or a
// doubled pixel would change the total.
TEST_F(Graphics, LinesCoverBothEndpointsWithOnePixelPerStep) {
    const line_case cases[] = {
        {"horizontal", 13, 13, 195, 13, 183},
        {"vertical", 13, 13, 13, 195, 183},
        {"single point", 50, 60, 50, 60, 1},
        {"right to left", 40, 10, 30, 10, 11},
        {"diagonal", 10, 10, 20, 20, 11},
        {"diagonal upwards", 10, 20, 20, 10, 11},
        {"shallow", 100, 50, 140, 60, 41},
        {"steep", 100, 50, 105, 90, 41},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear();
        gfx_line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(test_pixel(c.x1, c.y1), 1);
        EXPECT_EQ(test_pixel(c.x2, c.y2), 1);
        EXPECT_EQ(count_set_everywhere(), c.pixels);
    }
}

// Walks the columns from x1 to x2 and wants one pixel in each, at most half a pixel above or below
// the true line. This suits only lines that run left to right and are no steeper than a diagonal;
// a steeper one needs several pixels in a column, and a vertical one would divide by zero in the
// slope.
TEST_F(Graphics, LinePixelsStayNearestToTheTrueLine) {
    const line_case cases[] = {
        {"shallow", 0, 0, 10, 3, 11},
        {"shallow upwards", 5, 40, 35, 29, 31},
        {"diagonal", 10, 10, 20, 20, 11},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear();
        gfx_line(c.x1, c.y1, c.x2, c.y2);
        // The cast keeps the division out of integers, where 3 / 10 would be 0. With slope 0.3 the
        // true height at x 5 is 1.5, so y 1 and y 2 would both be accepted.
        const double slope = double(c.y2 - c.y1) / (c.x2 - c.x1);
        for (int x = c.x1; x <= c.x2; ++x) {
            int in_column = 0;
            for (int y = 0; y < GFX_HEIGHT; ++y) {
                if (test_pixel(x, y) == 0) continue;
                ++in_column;
                EXPECT_LE(std::fabs(y - (c.y1 + slope * (x - c.x1))), 0.5) << "x " << x;
            }
            EXPECT_EQ(in_column, 1) << "x " << x;
        }
    }
}

// The visible part is counted up to the last column, 639, and the last row, 199. From 630 to 700
// leaves 630..639, and from -20 to 9 leaves 0..9, ten pixels each.
TEST_F(Graphics, LinesAreClippedToTheScreen) {
    const line_case cases[] = {
        {"off the left", -20, 5, 9, 5, 10},
        {"off the right", 630, 7, 700, 7, 10},
        {"off the bottom", 3, 190, 3, 260, 10},
        {"wholly off", -50, -50, -10, -10, 0},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear();
        gfx_line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(count_set_everywhere(), c.pixels);
    }
}

TEST_F(Graphics, LinesUseTheDrawingColour) {
    gfx_set_color(15);
    gfx_line(0, 0, 5, 0);
    EXPECT_EQ(gfx_get_color(), 15);
    EXPECT_EQ(test_pixel(3, 0), 15);
}

// ---------------------------------------------------------------------------
// Bars

TEST_F(Graphics, BarsFillInclusiveCornersAndAreClipped) {
    struct bar_case {
        // Goes into the failure trace, to tell which row of the table failed.
        const char* name;
        box asked;
        box drawn;   // left > right: nothing drawn
    };
    const bar_case cases[] = {
        {"board cell", {20, 20, 32, 32}, {20, 20, 32, 32}},
        {"one pixel", {5, 6, 5, 6}, {5, 6, 5, 6}},
        {"text band", {392, 164, 639, 172}, {392, 164, 639, 172}},
        {"past the top left", {-5, -5, 3, 2}, {0, 0, 3, 2}},
        {"past the bottom right", {630, 190, 700, 300}, {630, 190, 639, 199}},
        {"wholly off", {650, 10, 700, 20}, {1, 0, 0, 0}},
    };
    for (const bar_case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear();
        // Fill colour 4 differs from the drawing colour 1 set in SetUp, so reading 4 at the
        // corners shows that bars take the fill colour.
        gfx_fill_solid(4);
        gfx_bar(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom);
        // Inclusive corners add one to each side: the text band is 248 by 9, or 2232 pixels. Past
        // the bottom right, the clipped part is 10 by 10.
        const int area = c.drawn.left > c.drawn.right
                             ? 0
                             : (c.drawn.right - c.drawn.left + 1) * (c.drawn.bottom - c.drawn.top + 1);
        EXPECT_EQ(count_set_everywhere(), area);
        if (area > 0) {
            // With the whole-screen count above, this pins the shape exactly: the box is full and
            // nothing lies outside it.
            EXPECT_EQ(count_set(c.drawn), area);
            EXPECT_EQ(test_pixel(c.drawn.left, c.drawn.top), 4);
            EXPECT_EQ(test_pixel(c.drawn.right, c.drawn.bottom), 4);
        }
    }
}

TEST_F(Graphics, EmptyFillPaintsTheBackgroundValue) {
    gfx_fill_solid(1);
    gfx_bar(0, 0, 30, 30);
    gfx_fill_empty();
    gfx_bar(10, 10, 20, 20);
    EXPECT_EQ(count_set({10, 10, 20, 20}), 0);
    // The first bar sets 31 by 31 pixels and the empty one takes 11 by 11 back to 0, leaving 961 -
    // 121 = 840. An empty fill therefore writes 0 and does not leave the old pixels alone.
    EXPECT_EQ(count_set_everywhere(), 31 * 31 - 11 * 11);
    // The background colour only changes what 0 shows; nothing is repainted.
    gfx_set_bk_color(3);
    EXPECT_EQ(gfx_bk_color, 3);
    EXPECT_EQ(test_pixel(15, 15), 0);
    EXPECT_EQ(test_pixel(5, 5), 1);
}

// ---------------------------------------------------------------------------
// Filled ellipses

bool ellipse_pixel(int cx, int cy, int dx, int dy) {
    return test_pixel(cx + dx, cy + dy) != 0;
}

TEST_F(Graphics, DiscsStayInsideTheirBoxAndAreSymmetric) {
    const int cx = 13 * 4;
    const int cy = 13 * 5;
    for (int radius : {6, 5, 3, 2, 1}) {
        SCOPED_TRACE(radius);
        gfx_clear();
        gfx_fill_solid(1);
        gfx_fill_ellipse(cx, cy, radius, radius);
        const box inside = {cx - radius, cy - radius, cx + radius, cy + radius};
        // Equal counts mean that no pixel falls outside the box. They would also agree on a blank
        // screen, so the axis checks below are needed to show that a disc was drawn.
        EXPECT_EQ(count_set_everywhere(), count_set(inside));
        // It reaches its radius along both axes.
        for (int sign : {-1, 1}) {
            EXPECT_TRUE(ellipse_pixel(cx, cy, sign * radius, 0));
            EXPECT_TRUE(ellipse_pixel(cx, cy, 0, sign * radius));
        }
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                const bool here = ellipse_pixel(cx, cy, dx, dy);
                EXPECT_EQ(here, ellipse_pixel(cx, cy, -dx, dy)) << dx << "," << dy;
                EXPECT_EQ(here, ellipse_pixel(cx, cy, dx, -dy)) << dx << "," << dy;
                // Swapping dx and dy is a fair test only because both radii are equal. Together
                // with the two mirrors above it covers all eight directions.
                EXPECT_EQ(here, ellipse_pixel(cx, cy, dy, dx)) << dx << "," << dy;
            }
        }
    }
}

TEST_F(Graphics, SmallerDiscsLieWithinLargerOnes) {
    const int cx = 100;
    const int cy = 100;
    const int pairs[][2] = {{2, 3}, {5, 6}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0]);
        gfx_clear();
        gfx_fill_solid(1);
        gfx_fill_ellipse(cx, cy, pair[1], pair[1]);
        const int larger = count_set_everywhere();
        // Both the outline and the fill change to 2, so the smaller disc leaves no pixel of colour
        // 1 where it paints. Any 1 that remains belongs to the rim of the larger disc.
        gfx_set_color(2);
        gfx_fill_solid(2);
        gfx_fill_ellipse(cx, cy, pair[0], pair[0]);
        // Painting over a set pixel does not change the count, so a rise here could only come from
        // a pixel outside the larger disc.
        EXPECT_EQ(count_set_everywhere(), larger);   // nothing outside the larger one
        int still_first_colour = 0;
        for (int y = cy - pair[1]; y <= cy + pair[1]; ++y) {
            for (int x = cx - pair[1]; x <= cx + pair[1]; ++x) still_first_colour += test_pixel(x, y) == 1;
        }
        EXPECT_GT(still_first_colour, 0);   // a rim of the larger one shows around it
    }
}

TEST_F(Graphics, DiscsOutlineInTheDrawingColourAndFillInTheFillStyle) {
    // A ground of 3 lets three results be told apart: 0 where the empty fill wrote, 1 on the
    // outline, and 3 where the disc did not reach.
    gfx_fill_solid(3);
    gfx_bar(80, 80, 120, 120);
    gfx_set_color(1);
    gfx_fill_empty();
    gfx_fill_ellipse(100, 100, 6, 6);
    EXPECT_EQ(test_pixel(100, 100), 0);    // empty fill inside
    EXPECT_EQ(test_pixel(106, 100), 1);    // outline on the axes
    EXPECT_EQ(test_pixel(100, 94), 1);
    EXPECT_EQ(test_pixel(106, 106), 3);    // the box corner is not part of it
    EXPECT_EQ(test_pixel(107, 100), 3);

    // The second disc uses different fill and drawing colours, so the centre reads 5 while x 97
    // and x 103, on the radius of 3, read 2.
    gfx_fill_solid(5);
    gfx_set_color(2);
    gfx_fill_ellipse(100, 100, 3, 3);
    EXPECT_EQ(test_pixel(100, 100), 5);
    EXPECT_EQ(test_pixel(103, 100), 2);
    EXPECT_EQ(test_pixel(97, 100), 2);
}

TEST_F(Graphics, RingsOfTheBoardHaveABackgroundMiddle) {
    // A stone of the second player: radius 6 solid, then radius 5 empty.
    gfx_fill_solid(1);
    gfx_fill_ellipse(52, 52, 6, 6);
    // The order matters: drawn second, the empty disc clears the middle, while its own outline is
    // still in colour 1. On the axis the ring is thus two pixels thick, x 57 and x 58. In the
    // reverse order the solid disc would cover the middle again.
    gfx_fill_empty();
    gfx_fill_ellipse(52, 52, 5, 5);
    EXPECT_EQ(test_pixel(52, 52), 0);
    EXPECT_EQ(test_pixel(48, 52), 0);
    EXPECT_EQ(test_pixel(57, 52), 1);
    EXPECT_EQ(test_pixel(58, 52), 1);
    EXPECT_EQ(test_pixel(52, 46), 1);
}

// ---------------------------------------------------------------------------
// Text

TEST_F(Graphics, TextIsTransparentAndDrawnInTheDrawingColour) {
    // The bar covers both character cells, x 8..23 and y 4..11, so a clear glyph bit must show 5.
    // On a blank screen, text that erased its background would pass unnoticed.
    gfx_fill_solid(5);
    gfx_bar(0, 0, 40, 20);
    gfx_set_color(1);
    gfx_text(8, 4, "A\x84");
    // The same two characters as in the string, held unsigned because a plain char may be signed
    // and \x84 would then be a negative index into the font.
    const unsigned char codes[] = {'A', 132};
    for (int k = 0; k < 2; ++k) {
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                // Bit 0x80 is the leftmost column of a glyph row, so shifting it right by col
                // moves across the cell.
                const bool bit = font_8x8[codes[k]][row] & (0x80 >> col);
                EXPECT_EQ(test_pixel(8 + 8 * k + col, 4 + row), bit ? 1 : 5)
                    << "char " << k << " row " << row << " col " << col;
            }
        }
    }
}

TEST_F(Graphics, TextIsClippedAtTheScreenEdges) {
    // Only the first H is visible, in x 632..639, and only its rows 0..4, on y 195..199. The
    // second would start at x 640, so it must add nothing, nor wrap round to the left edge.
    gfx_text(632, 195, "HH");
    int expected = 0;
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 8; ++col) expected += (font_8x8['H'][row] >> (7 - col)) & 1;
    }
    EXPECT_EQ(count_set_everywhere(), expected);
    gfx_clear();
    gfx_text(-4, 0, "H");   // its columns 4..7 land on x 0..3
    for (int row = 0; row < 8; ++row) {
        for (int col = 4; col < 8; ++col) {
            EXPECT_EQ(test_pixel(col - 4, row), (font_8x8['H'][row] >> (7 - col)) & 1) << row << "," << col;
        }
    }
}

TEST_F(Graphics, ScreenMetrics) {
    EXPECT_EQ(gfx_text_height("X"), 8);
    EXPECT_EQ(gfx_max_x(), 639);
    EXPECT_EQ(gfx_max_color(), 15);
    const unsigned char light_grey[] = {170, 170, 170};
    const unsigned char white[] = {255, 255, 255};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(gfx_palette[7][c], light_grey[c]);
        EXPECT_EQ(gfx_palette[15][c], white[c]);
    }
}

// ---------------------------------------------------------------------------
// Start-up

TEST_F(Graphics, OpenClearsTheScreenAndReportsTheBackendsReason) {
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    // Leaves something on the screen, so the zero count after gfx_open shows that opening cleared
    // it.
    gfx_line(0, 0, 100, 100);
    ASSERT_EQ(gfx_open(&driver, &mode, ""), 0);
    EXPECT_NE(driver, 0);
    EXPECT_EQ(count_set_everywhere(), 0);
    gfx_close();

    test_fail_video("No available video device");
    const int code = gfx_open(&driver, &mode, "");
    EXPECT_NE(code, 0);
    EXPECT_STREQ(gfx_error_text(code), "No available video device");
}

// ---------------------------------------------------------------------------
// PNG read-back

class GraphicsPng : public Graphics {
protected:
    // Scratch directory of the running test, created in SetUp and removed with its contents in
    // TearDown.
    std::filesystem::path dir;
    void SetUp() override {
        Graphics::SetUp();
        // The random number and the test name keep test processes that run at the same time out of
        // each other's directory.
        dir = std::filesystem::temp_directory_path() /
              ("tovrek_png_" + std::to_string(std::random_device{}()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // With this variable set, test_compare_golden writes the file and returns 0, so a value
        // inherited from the caller's environment would hide the differences these tests look for.
        unsetenv("TOVREK_REGENERATE");
    }
    void TearDown() override {
        unsetenv("TOVREK_REGENERATE");
        std::filesystem::remove_all(dir);
    }
    // Leaves the drawing colour at 15 and the fill at solid 1. The tests depend on the picture not
    // being blank, and on pixels (300, 150) and (0, 0) staying 0.
    void draw_sample() {
        gfx_line(13, 13, 195, 13);
        gfx_fill_solid(1);
        gfx_fill_ellipse(104, 104, 6, 6);
        gfx_set_color(15);
        gfx_text(392, 164, "Press Y/N");
    }
};

TEST_F(GraphicsPng, SavedPictureComparesEqualUntilAPixelChanges) {
    draw_sample();
    const std::string path = (dir / "frame.png").string();
    ASSERT_EQ(test_save_png(path.c_str()), 1);
    EXPECT_EQ(test_compare_golden(path.c_str()), 0);
    // The frame is indexed by row, then column: this is x 300, y 150. The comparison returns how
    // many pixels differ, so a second changed pixel below raises it from 1 to 2.
    gfx_frame[150][300] = 9;
    EXPECT_EQ(test_compare_golden(path.c_str()), 1);
    gfx_frame[0][0] = 15;
    EXPECT_EQ(test_compare_golden(path.c_str()), 2);
}

TEST_F(GraphicsPng, PaletteEntryZeroShowsTheBackground) {
    gfx_set_bk_color(7);
    const std::string path = (dir / "frame.png").string();
    ASSERT_EQ(test_save_png(path.c_str()), 1);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    // The palette is read back through libpng itself, so this checks what other programs would
    // see. A return of 0 means there is no palette, and colours would still be null.
    ASSERT_NE(png_get_PLTE(png, info, &colours, &count), 0u);
    EXPECT_EQ(count, 16);
    // Entry 0 carries the light grey of background colour 7, while entry 1 keeps its own blue.
    EXPECT_EQ(colours[0].red, 170);
    EXPECT_EQ(colours[0].blue, 170);
    EXPECT_EQ(colours[1].blue, 170);
    EXPECT_EQ(colours[1].red, 0);
    // Must come after the last use of colours, which points into memory owned by the info
    // structure.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
}

TEST_F(GraphicsPng, RegenerationWritesTheGoldenFile) {
    draw_sample();
    // Neither directory exists yet, so regeneration has to create the whole path.
    const std::string path = (dir / "new" / "deeper" / "golden.png").string();
    setenv("TOVREK_REGENERATE", "1", 1);
    EXPECT_EQ(test_compare_golden(path.c_str()), 0);
    unsetenv("TOVREK_REGENERATE");
    // With the variable gone this is a real comparison, which shows that the call before it wrote
    // the file. The cleared screen below then has to differ, so the file holds the sample and not
    // a blank frame.
    EXPECT_EQ(test_compare_golden(path.c_str()), 0);
    gfx_clear();
    EXPECT_GT(test_compare_golden(path.c_str()), 0);
}

// A palette picture of another size than the screen.
void write_small_png(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    // ASSERT_NE returns only from this helper, which has to be void for it; the calling test goes
    // on.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // At 8 bits a pixel takes one byte, hence rows of 64 bytes. The file is a well-formed palette
    // picture, so what sets it apart is its size, 64 by 20.
    png_set_IHDR(png, info, 64, 20, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16] = {};
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    png_byte row[64] = {};
    for (int y = 0; y < 20; ++y) png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A wrong size, a missing file and bytes that are no PNG each give -1, which cannot be mistaken
// for a number of differing pixels or for 0, a match.
TEST_F(GraphicsPng, UnreadableGoldenFilesAreReported) {
    const std::string small = (dir / "small.png").string();
    write_small_png(small.c_str());
    EXPECT_EQ(test_compare_golden(small.c_str()), -1);
    const std::string missing = (dir / "missing.png").string();
    EXPECT_EQ(test_compare_golden(missing.c_str()), -1);
    const std::string junk = (dir / "junk.png").string();
    std::FILE* file = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a picture at all", file);
    std::fclose(file);
    EXPECT_EQ(test_compare_golden(junk.c_str()), -1);
}

}  // namespace
