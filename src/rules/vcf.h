// The search for a victory by continuous fours (VCF): from a position, the
// side to move (the attacker) plays only fours and fives, the other side
// only the one point that stops each four, until the attacker has five.
//
// What counts: every attacker move makes a four or a five (as the rule
// counts a five for the attacker) and, for black under renju, is no foul; a
// four that leaves two points to make five wins, however the defender
// answers; a four the defender stops is answered by the defender's stone on
// its one point. The defender's own fives count: an attacker facing one must
// stop it with a four of his own, and facing two has lost the race. Under
// renju white also wins with a four whose one stopping point is a foul for
// black, who may not play it.
//
// The search deepens one attacker move at a time, so the line found is a
// shortest one; a table of positions already shown to have no VCF within a
// depth saves their subtrees on the next iteration and wherever the same
// stones come about in another order. A budget of nodes bounds the work.
#pragma once
#include <cstdint>

#include "rules/rules.h"

constexpr int VCF_DEPTH_MAX = 40;                     // attacker moves at most
constexpr int VCF_LINE_MAX = 2 * VCF_DEPTH_MAX + 1;   // moves of a line at most

// Positions known to have no VCF within a depth. Each search starts a new
// generation, so a table serves many searches without being cleared.
struct vcf_slot {
    std::uint64_t key;
    std::uint32_t generation;
    std::int32_t no_win_within;   // no VCF within this many attacker moves (VCF_DEPTH_MAX: at any depth)
};
struct vcf_table {
    vcf_slot* slots;
    std::uint32_t mask;         // slots - 1, a power of two less one
    std::uint32_t generation;
};
// A table of 2^bits slots; 0 when the memory could not be had.
int vcf_table_make(vcf_table* table, int bits);
void vcf_table_free(vcf_table* table);

struct vcf_limits {
    int depth;      // attacker moves at most, 1..VCF_DEPTH_MAX
    long nodes;     // attacker positions looked at, at most
    // Asked at the first node and every few thousand after; nonzero stops
    // the search. May be null.
    int (*stop)(void* context);
    void* context;
};

struct vcf_result {
    int found;        // 1: line holds a VCF
    int stopped;      // 1: the budget or stop ended the search before limits.depth was searched whole
    int depth_done;   // the deepest depth searched whole without a VCF (limits.depth when
                      // no line was cut short by the depth: there is none at any depth)
    long nodes;       // attacker positions looked at
    int moves;        // the attacker's moves in line
    int length;       // moves in line, attacker and defender alternating from the attacker
    std::uint8_t line[VCF_LINE_MAX];
};

// The shortest VCF for attacker from the board's position under rule
// (RULE_NONE finds none), within the limits. The board is left as it was.
void vcf_search(rules_board* board, int attacker, int rule, const vcf_limits* limits, vcf_table* table,
                vcf_result* result);
