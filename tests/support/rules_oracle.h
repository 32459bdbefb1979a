// A second, deliberately simple judge of the rules for the tests: a 17 x 17
// array with a border of edge cells, every question answered by walking the
// lines cell by cell, fours counted as the distinct sets of four stones that
// one more stone makes five with, and renju's fouls checked recursively in
// the same plain way. It shares nothing with src/rules/ but the square
// codes, so the two can be set against each other on many positions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int ORACLE_EMPTY = 0;
constexpr int ORACLE_BLACK = 1;
constexpr int ORACLE_WHITE = 2;
constexpr int ORACLE_EDGE = 3;

struct oracle_board {
    int cell[17][17];   // [x][y], 1..15 on the board, ORACLE_EDGE around it
};

void oracle_clear(oracle_board* b);
void oracle_set(oracle_board* b, std::uint8_t square, int stone);
int oracle_get(const oracle_board* b, std::uint8_t square);

// The rule numbers are those of src/rules/rules.h (1 freestyle, 2 standard, 3 renju).
// 1 when a stone of side on the empty square makes a five as the rule counts it.
int oracle_makes_five(oracle_board* b, std::uint8_t square, int side, int rule);
// The renju foul of a black stone on the empty square: 0 none, 1 double-three,
// 2 double-four, 3 overline.
int oracle_foul(oracle_board* b, std::uint8_t square);
// The winner after the stone on square was played (0 none, 1 black, 2 white).
int oracle_winner(oracle_board* b, std::uint8_t square, int rule);

// A VCF for attacker within depth attacker moves, found by plain depth-first
// search (no table, no deepening): 1 when there is one.
int oracle_vcf_exists(oracle_board* b, int attacker, int rule, int depth);
// 1 when line (attacker and defender alternating from the attacker) is a
// VCF as the rules define one: each attacker move legal and a four or a
// five, each defender move the one point that stops the four, the last move
// a five, or a four whose stopping point black may not play under renju, or
// a four with two points to make five followed by the block of one and the
// five on the other. why names the first thing wrong.
int oracle_vcf_line_valid(oracle_board* b, int attacker, int rule, const std::vector<std::uint8_t>& line,
                          std::string* why);

// The points named in names, separated by blanks or commas ("h8 i9,j10"), for
// the tests' positions; a name that is no point is a fault of the test and
// ends it.
std::vector<std::uint8_t> squares_of(const char* names);
