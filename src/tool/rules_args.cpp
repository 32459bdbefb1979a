// The rule and the position of judge and vcf, read from their options: a
// list of points is checked point by point, each problem said on one line
// with the option and the point it is about.
#include "tool/rules_args.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tool/tool.h"

rules_position_args position_args = {};

// Without --rule the tool plays freestyle, the game every rule builds on;
// "none" may still be asked for and judges nothing.
constexpr int TOOL_RULE_DEFAULT = RULE_FREESTYLE;

const char* rule_problem(const char* name) {
    if (rule_from_name(name) >= 0) return nullptr;
    static std::string problem;
    problem = std::string("no rule '") + name + "' (freestyle, standard, renju or none)";
    return problem.c_str();
}

int rule_given() { return position_args.rule == nullptr ? TOOL_RULE_DEFAULT : rule_from_name(position_args.rule); }

int position_given() {
    const rules_position_args& a = position_args;
    return a.line || a.black || a.white || a.side || a.last;
}

static int position_error(const char* command, const std::string& problem) {
    std::fprintf(stderr, "%s: %s: %s\n", tool_name, command, tool_shown(problem.c_str()).c_str());
    return 0;
}

// A name that has the shape of a point (a letter, then a number with no
// leading zero) but lies beyond the board, as against one that is no point
// at all.
static int off_the_board(const std::string& name) {
    if (name.size() < 2 || name.size() > 3 || (name.size() == 3 && name[1] == '0')) return 0;
    char letter = static_cast<char>(name[0] | 0x20);
    if (letter < 'a' || letter > 'z') return 0;
    for (std::size_t k = 1; k < name.size(); ++k) {
        if (name[k] < '0' || name[k] > '9') return 0;
    }
    return 1;
}

// The points of a comma-separated list ("" is none); 0 and the problem
// printed when one is not a point of the board.
static int read_points(const char* command, const char* option, const char* text, std::vector<std::uint8_t>* out) {
    out->clear();
    if (text[0] == '\0') return 1;
    std::string name;
    if (tool_points(text, out, &name)) return 1;
    const char* why = off_the_board(name) ? "is off the board" : "is no point (a to o, then 1 to 15: h8)";
    return position_error(command, std::string(option) + ": '" + name + "' " + why);
}

static int place_all(const char* command, const char* option, rules_board* board, const std::vector<std::uint8_t>& points,
                     int alternate, int stone) {
    for (std::size_t k = 0; k < points.size(); ++k) {
        char name[4];
        square_name(points[k], name);
        if (board->stone[points[k]] != STONE_NONE) {
            return position_error(command, std::string(option) + ": " + name + " is occupied");
        }
        board_place(board, points[k], alternate ? (k % 2 == 0 ? STONE_BLACK : STONE_WHITE) : stone);
    }
    return 1;
}

static int from_line(const char* command, rules_board* board, rules_position* position) {
    const rules_position_args& a = position_args;
    if (a.black || a.white || a.side || a.last) {
        return position_error(command, "--line gives the whole position: no --black, --white, --side or --last with it");
    }
    std::vector<std::uint8_t> points;
    if (!read_points(command, "--line", a.line, &points) || !place_all(command, "--line", board, points, 1, 0)) return 0;
    position->to_move = points.size() % 2 == 0 ? STONE_BLACK : STONE_WHITE;
    position->last = points.empty() ? 0 : points.back();
    return 1;
}

static int side_of(const char* command, int black, int white, int* side) {
    const char* named = position_args.side;
    if (named != nullptr) {
        std::string s = named;
        if (s != "black" && s != "white") return position_error(command, "--side: '" + s + "' is neither black nor white");
        *side = s == "black" ? STONE_BLACK : STONE_WHITE;
        return 1;
    }
    // Without --side the counts of stones tell, as a game played from black has them.
    if (black == white) *side = STONE_BLACK;
    else if (black == white + 1) *side = STONE_WHITE;
    else return position_error(command, "the side to move is not clear from the stones: give --side black or white");
    return 1;
}

static int set_up_freely(const char* command, rules_board* board, rules_position* position) {
    const rules_position_args& a = position_args;
    std::vector<std::uint8_t> black, white, last;
    if (!read_points(command, "--black", a.black ? a.black : "", &black) ||
        !read_points(command, "--white", a.white ? a.white : "", &white) ||
        !place_all(command, "--black", board, black, 0, STONE_BLACK) ||
        !place_all(command, "--white", board, white, 0, STONE_WHITE) ||
        !side_of(command, static_cast<int>(black.size()), static_cast<int>(white.size()), &position->to_move)) {
        return 0;
    }
    position->last = 0;
    if (a.last == nullptr) return 1;
    if (!read_points(command, "--last", a.last, &last)) return 0;
    if (last.size() != 1) return position_error(command, "--last names one point");
    if (board->stone[last[0]] == STONE_NONE) {
        return position_error(command, std::string("--last: ") + a.last + " holds no stone");
    }
    position->last = last[0];
    return 1;
}

int position_from_args(const char* command, rules_board* board, rules_position* position) {
    board_clear(board);
    if (position_args.line != nullptr) return from_line(command, board, position);
    if (!position_given()) return position_error(command, "no position given (--line, or --black and --white)");
    return set_up_freely(command, board, position);
}
