// tovrek-lib judge: who has won by the last move of a position, and the
// points where black may not play under renju, with the kind of each.
#include <cstdio>

#include "rules/rules.h"
#include "tool/rules_args.h"
#include "tool/tool.h"

const char judge_about[] =
    "Judges a position under a rule: prints 'winner: none', 'winner: black' or\n"
    "'winner: white' for the last move (under renju a black move that is a foul\n"
    "loses: 'winner: white'), then 'forbidden:' and, under renju, every point\n"
    "black may not play, one per line with its kind (double-three, double-four,\n"
    "overline), by column a to o and then row 1 to 15. The position is a line\n"
    "of moves from black (--line h8,i9,j10), or set up freely (--black, --white,\n"
    "--side, --last); without --last, a five of one side on the board wins.\n";

const tool_option judge_options[] = {
    rule_option(),
    line_option("the moves, black first, separated by commas; the last of them is judged"),
    black_option(),
    white_option(),
    side_option(),
    tool_text("--last", "POINT", &position_args.last, nullptr, nullptr, "the stone played last, which is judged"),
    {},
};

const char judge_notes[] =
    "Exit status: 0 judged, 2 usage (a point that is no point of the board or\n"
    "is given twice, no position).\n";

static const char* side_word(int stone) {
    return stone == STONE_BLACK ? "black" : stone == STONE_WHITE ? "white" : "none";
}

// Without a last move: the side with a five on the board, when only one has.
static int winner_on_board(const rules_board* board, int rule) {
    int found[3] = {0, 0, 0};
    for (int square = 1; square <= LAST_SQUARE; ++square) {
        int stone = is_square(square) ? board->stone[square] : STONE_NONE;
        if (stone == STONE_NONE || rule == RULE_NONE) continue;
        int runs[LINE_DIRECTIONS];
        runs_through(board, static_cast<std::uint8_t>(square), stone, runs);
        int exactly = five_means_exactly(rule, stone);
        for (int run : runs) found[stone] |= exactly ? run == 5 : run >= 5;
    }
    if (found[STONE_BLACK] == found[STONE_WHITE]) return STONE_NONE;
    return found[STONE_BLACK] ? STONE_BLACK : STONE_WHITE;
}

int run_judge(const tool_args* args) {
    if (!args->inputs.empty()) return tool_usage("judge", "no file is judged: give the position with --line or --black");
    rules_board board;
    rules_position position;
    if (!position_from_args("judge", &board, &position)) return EXIT_USAGE;
    int rule = rule_given();
    int winner = position.last != 0 ? winner_after(&board, position.last, rule) : winner_on_board(&board, rule);
    std::printf("winner: %s\nforbidden:\n", side_word(winner));
    if (rule == RULE_RENJU) {
        std::uint8_t fouls[256];
        forbidden_map(&board, fouls);
        for (int column = 1; column <= BOARD_LINES; ++column) {
            for (int number = 1; number <= BOARD_LINES; ++number) {
                std::uint8_t square = square_at(column, 16 - number);
                if (fouls[square] == FOUL_NONE) continue;
                char name[4];
                square_name(square, name);
                std::printf("%s %s\n", name, foul_name(fouls[square]));
            }
        }
    }
    return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FAILED;
}
