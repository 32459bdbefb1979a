// The options that name points and players: a list of points in the
// board's notation, separated by commas (render's and tree's --line, followed
// in the open library from the centre; judge's and vcf's positions), and the
// colour a player had (--as of games and tree).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "state/geometry.h"
#include "state/state.h"
#include "comments/results.h"
#include "library/pool.h"
#include "tool/tool.h"

std::vector<std::uint8_t> tool_line_squares;

int tool_points(const char* text, std::vector<std::uint8_t>* out, std::string* bad) {
    out->clear();
    std::string rest = text;
    for (;;) {
        std::size_t comma = rest.find(',');
        std::string name = rest.substr(0, comma);
        std::uint8_t square = parse_square(name.c_str());
        if (square == 0) {
            *bad = name;
            return 0;
        }
        out->push_back(square);
        if (comma == std::string::npos) return 1;
        rest = rest.substr(comma + 1);
    }
}

const char* tool_check_line(const char* text) {
    static std::string problem;
    std::string bad;
    if (tool_points(text, &tool_line_squares, &bad)) return nullptr;
    problem = "'" + bad + "' in --line is no point of the board";
    return problem.c_str();
}

// Move 1 is the centre, the root.
int tool_follow_line(std::string* missing) {
    const std::vector<std::uint8_t>& squares = tool_line_squares;
    the_index = 1;
    move_count = 1;
    move_path[1] = 1;
    for (std::size_t k = 0; k < squares.size(); ++k) {
        std::uint32_t next = k == 0 ? (squares[0] == CENTRE_POS ? 1 : 0) : find_child(the_index, squares[k]);
        if (next == 0 || (k > 0 && move_count >= MAX_LINE)) {
            char name[4];
            square_name(squares[k], name);
            *missing = std::string(name) + " (move " + std::to_string(k + 1) + " of the line) is not in the library";
            return 0;
        }
        if (k > 0) {
            move_path[++move_count] = next;
            the_index = next;
        }
    }
    return 1;
}

const char* tool_check_colour(const char* value) {
    if (value[0] == '\0' || std::strcmp(value, "black") == 0 || std::strcmp(value, "white") == 0) return nullptr;
    return "--as takes black or white";
}

int tool_colour(const char* value) {
    return value[0] == 'b' ? RESULT_BLACK : value[0] == 'w' ? RESULT_WHITE : 0;
}
