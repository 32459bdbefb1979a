// The board's geometry: square codes and their columns and rows for every
// byte, the players' names both ways, the eight symmetries as a group of
// moves of the 225 squares, and key T's report as the panel's lines.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "state/geometry.h"
#include "library/positions.h"
#include "screen/position_report.h"

namespace {

// Every code 0..255 splits into a column and a row and comes back whole; it
// is a square exactly when both lie in 1..15.
TEST(Geometry, EveryCodeSplitsAndComesBack) {
    int squares = 0;
    for (int code = 0; code < 256; ++code) {
        int column = square_column(code);
        int row = square_row(code);
        EXPECT_EQ(square_at(column, row), code);
        bool inside = column >= 1 && column <= BOARD_LINES && row >= 1 && row <= BOARD_LINES;
        EXPECT_EQ(is_square(code) != 0, inside) << code;
        squares += is_square(code) != 0;
    }
    EXPECT_EQ(squares, BOARD_LINES * BOARD_LINES);
    EXPECT_EQ(square_at(CENTRE_LINE, CENTRE_LINE), CENTRE_POS);
}

// Names both ways for all 225 squares, and the names codes that are no
// square get (the tool never prints one, but the arithmetic stays fixed).
TEST(Geometry, NamesBothWays) {
    std::set<std::string> seen;
    for (int code = 0; code < 256; ++code) {
        if (!is_square(code)) continue;
        char name[4];
        square_name(static_cast<std::uint8_t>(code), name);
        EXPECT_EQ(parse_square(name), code) << name;
        std::string upper = name;
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        EXPECT_EQ(parse_square(upper.c_str()), code) << upper;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 225u);
    struct odd_case {
        int code;
        const char* name;
    };
    const odd_case odd[] = {{0, "`15"}, {16, "`14"}, {224, "`1"}, {240, "`0"}, {241, "a0"}, {255, "o0"}};
    for (const odd_case& c : odd) {
        char name[4];
        square_name(static_cast<std::uint8_t>(c.code), name);
        EXPECT_STREQ(name, c.name) << c.code;
    }
    for (const char* bad : {"a16", "o0", "`8", "p8", "h 8", "h8 "}) EXPECT_EQ(parse_square(bad), 0) << bad;
}

// Each symmetry moves the 225 squares among themselves and keeps the
// centre; the eight are closed under composition, each has an inverse among
// them (the turns by 90 and 270 undo each other, the rest undo themselves),
// and no two are the same.
TEST(Geometry, TheEightSymmetriesAreAGroup) {
    auto as_map = [](int s) {
        std::vector<int> map(256, 0);
        for (int code = 0; code < 256; ++code) map[code] = symmetric_square(s, static_cast<std::uint8_t>(code));
        return map;
    };
    std::vector<std::vector<int>> maps;
    for (int s = 0; s < SYMMETRIES; ++s) maps.push_back(as_map(s));
    for (int s = 0; s < SYMMETRIES; ++s) {
        std::set<int> image;
        for (int code = 0; code < 256; ++code)
            if (is_square(code)) image.insert(maps[s][code]);
        EXPECT_EQ(image.size(), 225u) << symmetry_name(s);
        EXPECT_EQ(image.count(0), 0u) << symmetry_name(s);
        EXPECT_EQ(maps[s][CENTRE_POS], CENTRE_POS);
        for (int t = 0; t < SYMMETRIES; ++t) {
            std::vector<int> both(256, 0);
            for (int code = 0; code < 256; ++code) both[code] = maps[t][maps[s][code]];
            int found = -1;
            for (int u = 0; u < SYMMETRIES; ++u)
                if (maps[u] == both) found = u;
            EXPECT_GE(found, 0) << symmetry_name(s) << " then " << symmetry_name(t);
            int undo = s == 1 ? 3 : s == 3 ? 1 : s;
            EXPECT_EQ(found == SYM_AS_PLAYED, t == undo) << symmetry_name(s) << " then " << symmetry_name(t);
        }
    }
    EXPECT_EQ(symmetric_square(-1, CENTRE_POS), 0);
    EXPECT_EQ(symmetric_square(SYMMETRIES, CENTRE_POS), 0);
    EXPECT_STREQ(symmetry_name(SYMMETRIES), "");
}

// Key T's report as the lines the panel shows: the texts at their cells,
// the one for want of memory among them, which no library can provoke.
TEST(Geometry, SamePositionReportLines) {
    struct line_want {
        int row;
        int column;
        std::string text;
    };
    struct report_case {
        same_position_report report;
        std::vector<line_want> lines;
    };
    const report_case cases[] = {
        {{SAME_NOTHING, 0, 0, 0, 0}, {}},
        {{SAME_NOT_INDEXED, 0, 0, 0, 0}, {{17, 50, "NO SPACE: Positions not indexed"}}},
        {{SAME_NONE, 0, 0, 0, 0}, {{17, 50, "No other line"}}},
        {{SAME_FOUND, 3, 12, 6, 40}, {{17, 50, "Same position 3 of 12"}, {18, 50, "mirrored on a15-o1"}}},
        {{SAME_FOUND, 1, 2, 0, 7}, {{17, 50, "Same position 1 of 2"}, {18, 50, "as played"}}},
    };
    for (const report_case& c : cases) {
        report_lines lines;
        lines.count = 99;
        position_report_lines(&c.report, &lines);
        ASSERT_EQ(lines.count, static_cast<int>(c.lines.size())) << c.report.outcome;
        for (int k = 0; k < lines.count; ++k) {
            EXPECT_EQ(lines.line[k].row, c.lines[k].row);
            EXPECT_EQ(lines.line[k].column, c.lines[k].column);
            EXPECT_EQ(lines.line[k].text, c.lines[k].text);
        }
    }
}

}  // namespace
