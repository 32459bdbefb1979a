// What judge and vcf share: the rule named by --rule and the position given
// on the command line, either as a line of moves from black (--line) or set
// up freely (--black, --white, --side, --last), set on a rules board.
#pragma once
#include <cstdint>

#include "rules/rules.h"
#include "tool/tool.h"

// The values of the options, as the option tables keep them (null: not given).
struct rules_position_args {
    const char* rule;     // --rule NAME
    const char* line;     // --line h8,i9,...
    const char* black;    // --black h8,j10
    const char* white;    // --white i9
    const char* side;     // --side black|white
    const char* last;     // --last POINT
};
extern rules_position_args position_args;

// The problem with a rule's name for the option table, or null.
const char* rule_problem(const char* name);

// The rows of the rule and of the position in a command's option table;
// --line's help says what the command does with the line.
constexpr tool_option rule_option() {
    return tool_text("--rule", "R", &position_args.rule, nullptr, rule_problem,
                     "freestyle (five or more wins), standard (exactly five), renju (black's fouls) or none; default "
                     "freestyle");
}
constexpr tool_option line_option(const char* help) {
    return tool_text("--line", "h8,i9,...", &position_args.line, nullptr, nullptr, help);
}
constexpr tool_option black_option() {
    return tool_text("--black", "h8,j10,...", &position_args.black, nullptr, nullptr, "black's stones");
}
constexpr tool_option white_option() {
    return tool_text("--white", "i9,...", &position_args.white, nullptr, nullptr, "white's stones");
}
constexpr tool_option side_option() {
    return tool_text("--side", "S", &position_args.side, nullptr, nullptr,
                     "black or white to move (default: from the counts of stones)");
}
// The rule --rule names (its default when not given).
int rule_given();

// The position of position_args on board: the side to move and the last
// move (0 when there is none). 1 when it is a position; else the problem was
// printed on one line ("tovrek-lib: judge: ...") and the result is 0.
struct rules_position {
    int to_move;
    std::uint8_t last;
};
int position_from_args(const char* command, rules_board* board, rules_position* position);
// 1 when some part of a position was given.
int position_given();
