// The tests' plain judge of the rules (rules_oracle.h): every answer walked
// out cell by cell on a bordered array.
#include "rules_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "state/geometry.h"

namespace {

// Offsets run both ways along a direction, so four steps cover all eight neighbours.
const int DIRS[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

// The low four bits hold the column and the rest the row less one: 120 gives x = 120 & 15 = 8 and
// y = 120 / 16 + 1 = 8, and sq_of(8, 8) is 8 + 16 * 7 = 120.
int sq_x(std::uint8_t square) { return square & 15; }
int sq_y(std::uint8_t square) { return square / 16 + 1; }
std::uint8_t sq_of(int x, int y) { return static_cast<std::uint8_t>(x + 16 * (y - 1)); }

int at(const oracle_board* b, int x, int y) {
    // Cells beyond the array read as edge, so the walks below can look past the border without
    // checks of their own; an edge equals neither a stone nor an empty cell and ends a run.
    if (x < 0 || x > 16 || y < 0 || y > 16) return ORACLE_EDGE;
    return b->cell[x][y];
}

// Stones of side in a row through (x, y), which holds one of them.
int run_through(const oracle_board* b, int x, int y, int d, int side) {
    int run = 1;
    for (int k = 1; at(b, x + k * DIRS[d][0], y + k * DIRS[d][1]) == side; ++k) ++run;
    for (int k = 1; at(b, x - k * DIRS[d][0], y - k * DIRS[d][1]) == side; ++k) ++run;
    return run;
}

// Under rule 3 the exact count binds black alone: a run of six is a five for white but not for
// black.
int exactly_for(int rule, int side) { return rule == 2 || (rule == 3 && side == ORACLE_BLACK); }

int five_on(const oracle_board* b, int x, int y, int side, int rule) {
    for (int d = 0; d < 4; ++d) {
        int run = run_through(b, x, y, d, side);
        if (exactly_for(rule, side) ? run == 5 : run >= 5) return 1;
    }
    return 0;
}

// The fours of black through (x, y) (its stone placed) in direction d: each
// window of five cells through it with four black stones and one empty
// cell, closed by no black stone on either side, names a set of four
// stones; a set met twice is one four.
int black_fours(const oracle_board* b, int x, int y, int d) {
    std::set<int> sets;
    for (int s = -4; s <= 0; ++s) {
        int black = 0, empty = 0, stones = 0;
        for (int k = s; k < s + 5; ++k) {
            int c = at(b, x + k * DIRS[d][0], y + k * DIRS[d][1]);
            if (c == ORACLE_BLACK) {
                ++black;
                // The bit follows the offset k from (x, y), not the place in the window, so stones
                // at 0 to 3 give bits 8 to 11 from both s = -1 and s = 0: one four. Stones at -4,
                // -2, -1, 0 and 2 give two different sets, so one direction can hold two fours.
                stones |= 1 << (k + 8);
            } else if (c == ORACLE_EMPTY) {
                ++empty;
            }
        }
        if (black != 4 || empty != 1) continue;
        // A black stone just outside the window would make the run longer than five once the empty
        // cell is filled.
        if (at(b, x + (s - 1) * DIRS[d][0], y + (s - 1) * DIRS[d][1]) == ORACLE_BLACK) continue;
        if (at(b, x + (s + 5) * DIRS[d][0], y + (s + 5) * DIRS[d][1]) == ORACLE_BLACK) continue;
        sets.insert(stones);
    }
    return static_cast<int>(sets.size());
}

// Four black stones in a row through offsets 0 and e of (x, y) in direction
// d, both ends empty and each making exactly five.
int straight_four(const oracle_board* b, int x, int y, int d, int e) {
    auto c = [&](int k) { return at(b, x + k * DIRS[d][0], y + k * DIRS[d][1]); };
    for (int s = -3; s <= 0; ++s) {
        if (e < s || e > s + 3) continue;
        int all = 1;
        for (int k = s; k < s + 4; ++k) all &= c(k) == ORACLE_BLACK;
        if (!all || c(s - 1) != ORACLE_EMPTY || c(s + 4) != ORACLE_EMPTY) continue;
        // Filling an end that has a further black stone behind it would make six or more, not
        // five.
        if (c(s - 2) == ORACLE_BLACK || c(s + 5) == ORACLE_BLACK) continue;
        return 1;
    }
    return 0;
}

// Declared ahead because foul_xy and true_three call each other; the recursion ends because every
// level keeps its stone on the board while it asks about another empty point.
int foul_xy(oracle_board* b, int x, int y);

// A true three of black through (x, y) (placed) in direction d.
int true_three(oracle_board* b, int x, int y, int d) {
    if (black_fours(b, x, y, d) > 0) return 0;
    for (int e = -4; e <= 4; ++e) {
        int ex = x + e * DIRS[d][0], ey = y + e * DIRS[d][1];
        if (e == 0 || at(b, ex, ey) != ORACLE_EMPTY) continue;
        b->cell[ex][ey] = ORACLE_BLACK;
        int straight = straight_four(b, x, y, d, e);
        // five_on looks in all four directions, so an extension that makes a five on another line
        // is turned down too.
        int five = five_on(b, ex, ey, ORACLE_BLACK, 3);
        b->cell[ex][ey] = ORACLE_EMPTY;
        // The extension point must not be a foul itself. The trial stone is off again by now, and
        // foul_xy places its own.
        if (straight && !five && foul_xy(b, ex, ey) == 0) return 1;
    }
    return 0;
}

int foul_xy(oracle_board* b, int x, int y) {
    b->cell[x][y] = ORACLE_BLACK;
    int result = 0;
    // All four directions are gathered before the verdict, because a five in one outranks an
    // overline or fours in another.
    int five = 0, overline = 0, fours = 0;
    for (int d = 0; d < 4; ++d) {
        int run = run_through(b, x, y, d, ORACLE_BLACK);
        five |= run == 5;
        overline |= run > 5;
        fours += black_fours(b, x, y, d);
    }
    if (five) {
        result = 0;
    } else if (overline) {
        result = 3;
    } else if (fours >= 2) {
        result = 2;
    } else {
        int threes = 0;
        for (int d = 0; d < 4; ++d) threes += true_three(b, x, y, d);
        result = threes >= 2 ? 1 : 0;
    }
    // The cell ends up empty whatever it held, so callers must ask about empty points.
    b->cell[x][y] = ORACLE_EMPTY;
    return result;
}

std::vector<std::uint8_t> empties(const oracle_board* b) {
    std::vector<std::uint8_t> out;
    for (int y = 1; y <= 15; ++y)
        for (int x = 1; x <= 15; ++x)
            if (b->cell[x][y] == ORACLE_EMPTY) out.push_back(sq_of(x, y));
    return out;
}

// The points where side, to move, makes a five.
std::vector<std::uint8_t> five_points(oracle_board* b, int side, int rule) {
    // No foul check is needed: for black under rule 3, a point that makes exactly five gets 0 from
    // foul_xy.
    std::vector<std::uint8_t> out;
    for (std::uint8_t p : empties(b))
        if (oracle_makes_five(b, p, side, rule)) out.push_back(p);
    return out;
}

int legal(oracle_board* b, std::uint8_t p, int side, int rule) {
    return !(rule == 3 && side == ORACLE_BLACK && oracle_foul(b, p) != 0);
}

}  // namespace

void oracle_clear(oracle_board* b) {
    for (int x = 0; x < 17; ++x)
        for (int y = 0; y < 17; ++y) b->cell[x][y] = (x == 0 || y == 0 || x == 16 || y == 16) ? ORACLE_EDGE : ORACLE_EMPTY;
}

void oracle_set(oracle_board* b, std::uint8_t square, int stone) { b->cell[sq_x(square)][sq_y(square)] = stone; }

int oracle_get(const oracle_board* b, std::uint8_t square) { return b->cell[sq_x(square)][sq_y(square)]; }

int oracle_makes_five(oracle_board* b, std::uint8_t square, int side, int rule) {
    int x = sq_x(square), y = sq_y(square);
    b->cell[x][y] = side;
    int five = five_on(b, x, y, side, rule);
    b->cell[x][y] = ORACLE_EMPTY;
    return five;
}

int oracle_foul(oracle_board* b, std::uint8_t square) { return foul_xy(b, sq_x(square), sq_y(square)); }

int oracle_winner(oracle_board* b, std::uint8_t square, int rule) {
    // Both questions below place the stone themselves and leave the square empty, so it is lifted
    // first and side is kept to put it back. The five is asked first and wins even beside an
    // overline.
    int side = oracle_get(b, square);
    oracle_set(b, square, ORACLE_EMPTY);
    int winner = 0;
    if (oracle_makes_five(b, square, side, rule)) {
        winner = side;
    } else if (rule == 3 && side == ORACLE_BLACK && oracle_foul(b, square) != 0) {
        winner = ORACLE_WHITE;
    }
    oracle_set(b, square, side);
    return winner;
}

int oracle_vcf_exists(oracle_board* b, int attacker, int rule, int depth) {
    if (depth <= 0) return 0;
    int defender = 3 - attacker;
    if (!five_points(b, attacker, rule).empty()) return 1;
    std::vector<std::uint8_t> threats = five_points(b, defender, rule);
    // One stone cannot stop two fives. With a single threat the loop is held to its point, where
    // the move must also make a four.
    if (threats.size() >= 2) return 0;
    for (std::uint8_t p : empties(b)) {
        if (!threats.empty() && p != threats[0]) continue;
        oracle_set(b, p, attacker);
        std::vector<std::uint8_t> fives = five_points(b, attacker, rule);
        oracle_set(b, p, ORACLE_EMPTY);
        // Legality is asked with p empty again, since oracle_foul places and clears the stone
        // itself; asking after the fives spares the foul recursion for moves that threaten
        // nothing.
        if (fives.empty() || !legal(b, p, attacker, rule)) continue;
        oracle_set(b, p, attacker);
        int won = 0;
        if (fives.size() >= 2) {
            // The four just played and the five after it cost two attacker moves, so depth 1 is
            // not enough; the foul case below needs no further move and wins at depth 1.
            won = depth >= 2;
        } else if (rule == 3 && defender == ORACLE_BLACK && oracle_foul(b, fives[0]) != 0) {
            won = 1;
        } else if (depth >= 2) {
            // The block is forced, so this reply stands for all the defender's moves; fives it
            // opens for the defender are met as threats one level down.
            oracle_set(b, fives[0], defender);
            won = oracle_vcf_exists(b, attacker, rule, depth - 1);
            oracle_set(b, fives[0], ORACLE_EMPTY);
        }
        oracle_set(b, p, ORACLE_EMPTY);
        if (won) return 1;
    }
    return 0;
}

int oracle_vcf_line_valid(oracle_board* b, int attacker, int rule, const std::vector<std::uint8_t>& line,
                          std::string* why) {
    int defender = 3 - attacker;
    std::vector<std::uint8_t> placed;
    int ok = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
        std::uint8_t p = line[k];
        if (oracle_get(b, p) != ORACLE_EMPTY) {
            *why = "move " + std::to_string(k + 1) + " on an occupied point";
            break;
        }
        if (k % 2 == 1) {
            std::vector<std::uint8_t> fives = five_points(b, attacker, rule);
            if (fives.empty() || (fives.size() == 1 && fives[0] != p)) {
                *why = "defender's move " + std::to_string(k + 1) + " is not the block";
                break;
            }
            oracle_set(b, p, defender);
            placed.push_back(p);
            continue;
        }
        // Threats are collected before the five is tried but weighed after it: a five ends the
        // game whatever the defender threatens.
        std::vector<std::uint8_t> threats = five_points(b, defender, rule);
        if (oracle_makes_five(b, p, attacker, rule)) {
            ok = k + 1 == line.size();
            if (!ok) *why = "the five is not the last move";
            break;
        }
        if (threats.size() >= 2 || (threats.size() == 1 && threats[0] != p)) {
            *why = "attacker's move " + std::to_string(k + 1) + " leaves the defender a five";
            break;
        }
        if (!legal(b, p, attacker, rule)) {
            *why = "attacker's move " + std::to_string(k + 1) + " is a foul";
            break;
        }
        oracle_set(b, p, attacker);
        placed.push_back(p);
        std::vector<std::uint8_t> fives = five_points(b, attacker, rule);
        if (fives.empty()) {
            *why = "attacker's move " + std::to_string(k + 1) + " is no four";
            break;
        }
        if (k + 1 == line.size()) {
            // A final four holds when its single stopping point is a foul for black and black has
            // no five of its own.
            ok = fives.size() == 1 && rule == 3 && defender == ORACLE_BLACK && oracle_foul(b, fives[0]) != 0 &&
                 five_points(b, defender, rule).empty();
            if (!ok) *why = "the line ends on a four the defender can stop";
            break;
        }
    }
    // An empty line, or one that runs out after a defender's move, gets here without a reason.
    if (!ok && why->empty()) *why = "the line ends without a five";
    // A final five is not in placed, because oracle_makes_five takes its stone off itself.
    for (std::uint8_t p : placed) oracle_set(b, p, ORACLE_EMPTY);
    return ok;
}

std::vector<std::uint8_t> squares_of(const char* names) {
    std::vector<std::uint8_t> out;
    std::string word;
    for (const char* c = names;; ++c) {
        // The closing NUL counts as a separator, so the last word is stored before the loop ends;
        // separators in a row leave word empty and add nothing.
        if (*c == ' ' || *c == ',' || *c == '\0') {
            if (!word.empty()) {
                std::uint8_t s = parse_square(word.c_str());
                if (s == 0) {
                    std::fprintf(stderr, "squares_of: no square: %s\n", word.c_str());
                    std::abort();
                }
                out.push_back(s);
                word.clear();
            }
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    return out;
}
