// tovrek-lib render against the editor's own window: for the same line the
// picture holds, pixel for pixel, what the editor's frame shows in the
// board's cells, the cursor square aside. Then the scale and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "state/state.h"
#include "platform/graphics.h"
#include "platform/test_backend.h"
#include "screen/board.h"
#include "support/harness.h"
#include "support/library_check.h"
#include "support/tool_run.h"
#include "tool/tool.h"

namespace fs = std::filesystem;

namespace {

constexpr int SIZE = BOARD_LAST_PIXEL - BOARD_FIRST_PIXEL + 1;    // 195
constexpr int SHOWN = GFX_HEIGHT - BOARD_FIRST_PIXEL;             // 193 rows on the screen

// The centre with replies in three corners of the board's edge rows: a15
// (top left, under the panel's first text row), h15 and o1; a15 is answered
// by b15 and o15.
void write_edges() {
    file_bytes f;
    f.record(120, 0);
    f.record(1, FLAG_SIBLING);
    f.record(2, FLAG_SIBLING | FLAG_LEAF);
    f.record(15, FLAG_LEAF);
    f.record(8, FLAG_SIBLING | FLAG_LEAF);
    f.record(239, FLAG_LEAF);
    harness_write_file("EDGES.DAT", std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.end()));
}

// Cursor keys from one board point to another, then Space to play there.
std::string play_at(int* column, int* row, const char* name) {
    std::uint8_t square = parse_square(name);
    int to_column = square_column(square);
    int to_row = square_row(square);
    std::string keys;
    for (; *column < to_column; ++*column) keys += "{RIGHT}";
    for (; *column > to_column; --*column) keys += "{LEFT}";
    for (; *row < to_row; ++*row) keys += "{DOWN}";
    for (; *row > to_row; --*row) keys += "{UP}";
    return keys + " ";
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> moves;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        moves.push_back(line.substr(start, comma - start));
    moves.push_back(line.substr(start));
    return moves;
}

// On the outline of the cell the cursor square was drawn in.
bool on_cursor_square(int x, int y) {
    int left = 13 * cursor_drawn_x - 6;
    int top = 13 * cursor_drawn_y - 6;
    bool inside = x >= left && x <= left + 12 && y >= top && y <= top + 12;
    return inside && (x == left || x == left + 12 || y == top || y == top + 12);
}

}  // namespace

TEST(ToolRender, TheBoardAsTheEditorDrawsIt) {
    struct render_case {
        const char* library;
        const char* line;
        int scale;
    };
    const render_case cases[] = {
        {"EDGES", "h8", 2},        {"EDGES", "h8,a15", 1},  {"EDGES", "h8,a15,b15", 3},
        {"EDGES", "h8,o1", 2},     {"WORKED", "h8,g9", 2},  {"WORKED", "h8,g9,h10", 1},
    };
    for (const render_case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.line);
        harness_fresh_dir();
        copy_fixture("WORKED.DAT");
        write_edges();
        harness_open(c.library);
        std::string keys;
        int column = 8;
        int row = 8;
        const std::vector<std::string> moves = split(c.line);
        for (std::size_t k = 1; k < moves.size(); ++k) keys += play_at(&column, &row, moves[k].c_str());
        harness_keys(keys);
        ASSERT_EQ(move_count, moves.size());
        std::vector<std::uint8_t> editor(&gfx_frame[0][0], &gfx_frame[0][0] + GFX_WIDTH * GFX_HEIGHT);
        std::vector<bool> cursor(editor.size());
        for (int y = 0; y < GFX_HEIGHT; ++y)
            for (int x = 0; x < GFX_WIDTH; ++x) cursor[static_cast<std::size_t>(y * GFX_WIDTH + x)] = on_cursor_square(x, y);

        const tool_result r = run_tool({"render", std::string(c.library) + ".DAT", "--line", c.line, "--scale",
                                        std::to_string(c.scale), "-o", "BOARD.PNG"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> picture;
        ASSERT_EQ(test_read_png("BOARD.PNG", &width, &height, &picture), 1);
        ASSERT_EQ(width, SIZE * c.scale);
        ASSERT_EQ(height, SHOWN * c.scale);
        int differing = 0;
        int compared = 0;
        int stones = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int sx = BOARD_FIRST_PIXEL + x / c.scale;
                const int sy = BOARD_FIRST_PIXEL + y / c.scale;
                const std::size_t s = static_cast<std::size_t>(sy * GFX_WIDTH + sx);
                if (cursor[s]) continue;
                ++compared;
                differing += picture[static_cast<std::size_t>(y * width + x)] != editor[s];
                stones += editor[s] != 0;
            }
        }
        EXPECT_EQ(differing, 0);
        // No cursor square in the picture: the corners of the cell the
        // editor's cursor is in show the background.
        for (int corner = 0; corner < 4; ++corner) {
            const int sx = 13 * cursor_drawn_x + (corner % 2 ? 6 : -6) - BOARD_FIRST_PIXEL;
            const int sy = 13 * cursor_drawn_y + (corner / 2 ? 6 : -6) - BOARD_FIRST_PIXEL;
            if (sy >= SHOWN) continue;
            EXPECT_EQ(picture[static_cast<std::size_t>(sy * c.scale * width + sx * c.scale)], 0) << corner;
        }
        EXPECT_GT(compared, SIZE * SHOWN * c.scale * c.scale * 9 / 10);
        EXPECT_GT(stones, 0);
    }
}

TEST(ToolRender, Errors) {
    struct error_case {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    const std::string hint = "\nTry 'tovrek-lib render --help'.\n";
    const error_case cases[] = {
        {{"render", "WORKED.DAT", "--line", "h8,g9,h11", "-o", "B.PNG"},
         "tovrek-lib: WORKED.DAT: h11 (move 3 of the line) is not in the library\n", 1},
        {{"render", "WORKED.DAT", "--line", "g9", "-o", "B.PNG"},
         "tovrek-lib: WORKED.DAT: g9 (move 1 of the line) is not in the library\n", 1},
        {{"render", "NONE.DAT", "-o", "B.PNG"}, "tovrek-lib: NONE.DAT: open failed: No such file or directory\n", 1},
        {{"render", "WORKED.DAT", "-o", "OLD.PNG"}, "tovrek-lib: OLD.PNG: exists; --force replaces it\n", 1},
        {{"render", "WORKED.DAT", "--line", "h8,,g9", "-o", "B.PNG"},
         "tovrek-lib: render: '' in --line is no point of the board" + hint, 2},
        {{"render", "WORKED.DAT", "--line", "h8,p9", "-o", "B.PNG"},
         "tovrek-lib: render: 'p9' in --line is no point of the board" + hint, 2},
        {{"render", "WORKED.DAT", "--scale", "0", "-o", "B.PNG"},
         "tovrek-lib: render: --scale takes a whole number from 1 to 16" + hint, 2},
        {{"render", "WORKED.DAT", "--scale", "2.5", "-o", "B.PNG"},
         "tovrek-lib: render: --scale takes a whole number from 1 to 16" + hint, 2},
        {{"render", "WORKED.DAT", "--scale", "17", "-o", "B.PNG"},
         "tovrek-lib: render: --scale takes a whole number from 1 to 16" + hint, 2},
        {{"render", "WORKED.DAT"}, "tovrek-lib: render: no output file given (-o OUT.png)" + hint, 2},
        {{"render", "WORKED.DAT", "-o", "B.PNG", "--line"}, "tovrek-lib: render: --line needs a value" + hint, 2},
    };
    harness_fresh_dir();
    copy_fixture("WORKED.DAT");
    harness_write_file("OLD.PNG", {1, 2, 3});
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.err);
        const tool_result r = run_tool(c.args);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(fs::exists("B.PNG"));
        EXPECT_EQ(harness_read_file("OLD.PNG"), std::vector<std::uint8_t>({1, 2, 3}));
    }
    const tool_result r = run_tool({"render", "WORKED.DAT", "-o", "OLD.PNG", "--force"});
    EXPECT_EQ(r.status, 0);
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> picture;
    EXPECT_EQ(test_read_png("OLD.PNG", &width, &height, &picture), 1);
    EXPECT_EQ(width, 2 * SIZE);
}
