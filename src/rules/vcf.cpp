// The VCF search: iterative deepening over the attacker's fours, the
// defender's single block, with a table of positions shown to have none.
// Each attacker position is one scan of the empty points: the attacker's
// five ends the search, the defender's fives force or forbid, and the
// attacker's fours are the moves to try.
#include "rules/vcf.h"

#include <cstdlib>

int vcf_table_make(vcf_table* table, int bits) {
    std::uint32_t count = 1u << bits;
    table->slots = static_cast<vcf_slot*>(std::calloc(count, sizeof(vcf_slot)));
    table->mask = count - 1;
    table->generation = 0;
    return table->slots != nullptr;
}

void vcf_table_free(vcf_table* table) {
    std::free(table->slots);
    table->slots = nullptr;
}

namespace {

struct search {
    rules_board* board;
    int attacker, defender, rule;
    int attacker_exactly, defender_exactly;
    int black_fouls_attacker;   // renju, black attacking: his fours must be no foul
    int black_fouls_defender;   // renju, black defending: a foul block cannot be played
    long nodes, budget;
    int stopped;
    // Lines cut short by the depth, counted: a position whose search cut
    // none has no VCF at any depth, and an iteration that cut none ends the
    // deepening.
    long cuts;
    const vcf_limits* limits;
    vcf_table* table;
    std::uint8_t line[VCF_LINE_MAX];
    int length;
};

constexpr long STOP_ASKED_EVERY = 4096;

int out_of_work(search* s) {
    if (s->stopped) return 1;
    if (++s->nodes > s->budget) s->stopped = 1;
    // Asked at the first node too: a key already waiting stops the search at once.
    if (s->limits->stop != nullptr && s->nodes % STOP_ASKED_EVERY == 1 && s->limits->stop(s->limits->context)) {
        s->stopped = 1;
    }
    return s->stopped;
}

vcf_slot* slot_of(search* s) {
    return &s->table->slots[static_cast<std::uint32_t>(s->board->hash) & s->table->mask];
}

int known_no_win(search* s, int depth) {
    const vcf_slot* slot = slot_of(s);
    if (slot->key != s->board->hash || slot->generation != s->table->generation || slot->no_win_within < depth) return 0;
    // What was true within a depth may not be beyond it.
    if (slot->no_win_within < VCF_DEPTH_MAX) s->cuts++;
    return 1;
}

void remember_no_win(search* s, int depth) {
    vcf_slot* slot = slot_of(s);
    if (slot->key == s->board->hash && slot->generation == s->table->generation && slot->no_win_within >= depth) return;
    slot->key = s->board->hash;
    slot->generation = s->table->generation;
    slot->no_win_within = depth;
}

int is_five_run(int run, int exactly) { return exactly ? run == 5 : run >= 5; }

// What one scan of the empty points found.
struct scan {
    std::uint8_t five;             // an attacker's five, 0 none
    int defender_fives;            // the defender's five points (counted to 2)
    std::uint8_t defender_five;    // the first of them
    int fours;
    std::uint8_t four[225];        // the points where the attacker makes a four
};

void scan_points(const search* s, scan* found) {
    const rules_board* b = s->board;
    found->five = 0;
    found->defender_fives = 0;
    found->defender_five = 0;
    found->fours = 0;
    for (int square = 1; square <= LAST_SQUARE; ++square) {
        if (!is_square(square) || b->stone[square] != STONE_NONE) continue;
        std::uint8_t p = static_cast<std::uint8_t>(square);
        int runs[LINE_DIRECTIONS];
        runs_through(b, p, s->attacker, runs);
        for (int d = 0; d < LINE_DIRECTIONS; ++d) {
            if (is_five_run(runs[d], s->attacker_exactly)) {
                found->five = p;
                return;
            }
        }
        if (fours_made(b, p, s->attacker, s->attacker_exactly) > 0) found->four[found->fours++] = p;
        runs_through(b, p, s->defender, runs);
        for (int d = 0; d < LINE_DIRECTIONS; ++d) {
            if (!is_five_run(runs[d], s->defender_exactly)) continue;
            if (found->defender_fives++ == 0) found->defender_five = p;
            break;
        }
    }
}

// The points where the attacker, having just played square, makes five:
// up to two of them in points; their number (two standing for two or more).
int five_points_after(const search* s, std::uint8_t square, std::uint8_t points[2]) {
    int count = 0;
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        int mask = five_points_mask(s->board, square, s->attacker, d, s->attacker_exactly);
        for (int bit = 0; bit < 8 && mask != 0; ++bit) {
            if (!(mask & (1 << bit))) continue;
            points[count++] = board_step(square, d, mask_offset(bit));
            if (count == 2) return 2;
        }
    }
    return count;
}

int attack(search* s, int depth, int at);

// The attacker's four on square tried: 1 when it wins within depth, the
// line from at onwards then in s->line.
int try_four(search* s, std::uint8_t square, int depth, int at) {
    if (s->black_fouls_attacker && black_foul(s->board, square) != FOUL_NONE) return 0;
    board_place(s->board, square, s->attacker);
    std::uint8_t points[2];
    int count = five_points_after(s, square, points);
    int won = 0;
    s->line[at] = square;
    if (count >= 2 && depth >= 2) {
        // Two points to make five: the defender stops one, the attacker plays the other.
        s->line[at + 1] = points[0];
        s->line[at + 2] = points[1];
        s->length = at + 3;
        won = 1;
    } else if (count == 1 && s->black_fouls_defender && black_foul(s->board, points[0]) != FOUL_NONE) {
        s->length = at + 1;
        won = 1;
    } else if (count == 1 && depth >= 2) {
        board_place(s->board, points[0], s->defender);
        s->line[at + 1] = points[0];
        won = attack(s, depth - 1, at + 2);
        board_take_back(s->board, points[0]);
    } else if (count >= 1) {
        s->cuts++;
    }
    board_take_back(s->board, square);
    return won;
}

// 1 when the attacker, to move, wins by continuous fours within depth moves;
// the line from at onwards is then in s->line, its end in s->length.
int attack(search* s, int depth, int at) {
    if (out_of_work(s) || known_no_win(s, depth)) return 0;
    long cuts_before = s->cuts;
    scan found;
    scan_points(s, &found);
    if (found.five != 0) {
        s->line[at] = found.five;
        s->length = at + 1;
        return 1;
    }
    int won = 0;
    if (found.defender_fives == 1) {
        // The defender's five must be stopped, and only a four may stop it.
        for (int k = 0; k < found.fours && !won; ++k) {
            if (found.four[k] == found.defender_five) won = try_four(s, found.four[k], depth, at);
        }
    } else if (found.defender_fives == 0) {
        for (int k = 0; k < found.fours && !won && !s->stopped; ++k) won = try_four(s, found.four[k], depth, at);
    }
    if (!won && !s->stopped) remember_no_win(s, s->cuts == cuts_before ? VCF_DEPTH_MAX : depth);
    return won;
}

}  // namespace

void vcf_search(rules_board* board, int attacker, int rule, const vcf_limits* limits, vcf_table* table,
                vcf_result* result) {
    *result = vcf_result{};
    if (rule == RULE_NONE) return;
    search s{};
    s.board = board;
    s.attacker = attacker;
    s.defender = stone_other(attacker);
    s.rule = rule;
    s.attacker_exactly = five_means_exactly(rule, attacker);
    s.defender_exactly = five_means_exactly(rule, s.defender);
    s.black_fouls_attacker = rule == RULE_RENJU && attacker == STONE_BLACK;
    s.black_fouls_defender = rule == RULE_RENJU && s.defender == STONE_BLACK;
    s.budget = limits->nodes;
    s.limits = limits;
    s.table = table;
    table->generation++;
    int most = limits->depth < VCF_DEPTH_MAX ? limits->depth : VCF_DEPTH_MAX;
    for (int depth = 1; depth <= most; ++depth) {
        s.cuts = 0;
        if (attack(&s, depth, 0)) {
            result->found = 1;
            result->length = s.length;
            for (int k = 0; k < s.length; ++k) result->line[k] = s.line[k];
            result->moves = (s.length + 1) / 2;
            break;
        }
        if (s.stopped) break;
        result->depth_done = depth;
        if (s.cuts == 0) {
            // Nothing was cut short: there is none however deep one looks.
            result->depth_done = most;
            break;
        }
    }
    result->stopped = s.stopped;
    result->nodes = s.nodes;
}
