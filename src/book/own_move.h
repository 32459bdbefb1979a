// The book engine's own move out of the book, when no engine stands behind
// it or that engine failed: a five when it has one, else the solver's
// shortest VCF when there is one within the budget, else the stop of the
// opponent's five, else a simple legal move near the stones. Never a move
// the rule forbids.
#pragma once
#include <cstdint>

#include "book/game.h"

constexpr int OWN_NONE = 0;     // no legal point is left
constexpr int OWN_FIVE = 1;
constexpr int OWN_VCF = 2;
constexpr int OWN_BLOCK = 3;    // stops the opponent's five
constexpr int OWN_NEAR = 4;     // a point beside the stones

struct own_move_report {
    int how;               // OWN_*
    std::uint8_t square;   // 0 with OWN_NONE
    int vcf_moves;         // with OWN_VCF: the attacker's moves of the line
    long vcf_nodes;        // positions the search looked at
};

// A word for how: "a five", "VCF", ...
const char* own_move_name(int how);

// The move for the side to move; the VCF search stops after budget_ms.
void own_move(const book_game* game, int budget_ms, own_move_report* report);
