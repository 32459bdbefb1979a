// The book engine's own move (own_move.h).
#include "book/own_move.h"

#include <chrono>

#include "rules/vcf.h"

const char* own_move_name(int how) {
    switch (how) {
    case OWN_FIVE: return "a five";
    case OWN_VCF: return "VCF";
    case OWN_BLOCK: return "stops a five";
    case OWN_NEAR: return "near the stones";
    default: return "no legal move";
    }
}

// The first legal point where side makes a five, 0 when none.
static std::uint8_t five_point(const book_game* game, rules_board* board, int side) {
    for (int square = 1; square <= LAST_SQUARE; ++square) {
        std::uint8_t q = static_cast<std::uint8_t>(square);
        if (is_square(q) && board->stone[q] == STONE_NONE && makes_five(board, q, side, game->rule)) return q;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The solver, stopped by the clock

struct vcf_clock {
    std::chrono::steady_clock::time_point until;
};

static int past_budget(void* context) {
    return std::chrono::steady_clock::now() >= static_cast<vcf_clock*>(context)->until;
}

constexpr int VCF_TABLE_BITS = 18;
constexpr long VCF_NODES = 2000000;

static int vcf_first_move(const book_game* game, rules_board* board, int budget_ms, own_move_report* report) {
    static vcf_table table;
    static int table_made = 0;
    if (!table_made) table_made = vcf_table_make(&table, VCF_TABLE_BITS);
    if (!table_made) return 0;
    vcf_clock clock = {std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms)};
    vcf_limits limits = {VCF_DEPTH_MAX, VCF_NODES, past_budget, &clock};
    static vcf_result result;
    vcf_search(board, game_side_to_move(game), game->rule, &limits, &table, &result);
    report->vcf_nodes = result.nodes;
    if (!result.found || result.length < 1 || !game_move_legal(game, board, result.line[0])) return 0;
    report->square = result.line[0];
    report->vcf_moves = result.moves;
    return 1;
}

// ---------------------------------------------------------------------------
// A point near the stones: most stones beside it, then most within two
// points, then nearest the centre.

static int stones_within(const rules_board* board, std::uint8_t square, int reach) {
    int count = 0;
    int column = square_column(square), row = square_row(square);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            int x = column + dx, y = row + dy;
            if ((dx != 0 || dy != 0) && x >= 1 && x <= BOARD_LINES && y >= 1 && y <= BOARD_LINES)
                count += board->stone[square_at(x, y)] != STONE_NONE;
        }
    return count;
}

static int near_score(const rules_board* board, std::uint8_t square) {
    int dx = square_column(square) - CENTRE_LINE, dy = square_row(square) - CENTRE_LINE;
    int off_centre = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);   // 0..14
    return stones_within(board, square, 1) * 10000 + stones_within(board, square, 2) * 100 + (99 - off_centre);
}

static std::uint8_t near_point(const book_game* game, rules_board* board) {
    std::uint8_t best = 0;
    int best_score = -1;
    for (int square = 1; square <= LAST_SQUARE; ++square) {
        std::uint8_t q = static_cast<std::uint8_t>(square);
        if (!is_square(q) || board->stone[q] != STONE_NONE) continue;
        int score = near_score(board, q);
        // The rule is asked only of a point that would be chosen.
        if (score > best_score && game_move_legal(game, board, q)) {
            best = q;
            best_score = score;
        }
    }
    return best;
}

void own_move(const book_game* game, int budget_ms, own_move_report* report) {
    *report = own_move_report{OWN_NONE, 0, 0, 0};
    rules_board board;
    game_board(game, &board);
    int side = game_side_to_move(game);
    std::uint8_t q = five_point(game, &board, side);
    if (q != 0 && game_move_legal(game, &board, q)) {
        *report = own_move_report{OWN_FIVE, q, 1, 0};
        return;
    }
    if (vcf_first_move(game, &board, budget_ms, report)) {
        report->how = OWN_VCF;
        return;
    }
    q = five_point(game, &board, stone_other(side));
    if (q != 0 && game_move_legal(game, &board, q)) {
        report->how = OWN_BLOCK;
        report->square = q;
        return;
    }
    report->square = near_point(game, &board);
    report->how = report->square != 0 ? OWN_NEAR : OWN_NONE;
}
