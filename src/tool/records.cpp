// The game-record readers of src/records behind import and games: a file is
// read, carried game by game, and what could not be carried is reported.
#include "tool/records.h"

#include <cstdio>
#include <cstring>

#include "records/carry.h"
#include "records/charset.h"
#include "records/psq.h"
#include "records/record_file.h"
#include "records/rif.h"
#include "records/sgf.h"
#include "rules/rules.h"
#include "library/pool.h"
#include "state/state.h"
#include "tool/tool.h"

const char* record_charset = nullptr;
const char* record_rule = nullptr;
const char* record_tournament = nullptr;
int records_refused = 0;

// ---------------------------------------------------------------------------
// The library

// The screen comes up as for any library, then the pool is emptied again.
void carry_into_empty() {
    tool_new_library();
    lib_reset();
}

int carry_finish(const char* path, int force) {
    if (lib_used == 0) tool_new_library();
    if (!tool_write_library(path, force)) return 0;
    std::printf("%s\n  Saved %lu moves\n", tool_shown(path).c_str(), static_cast<unsigned long>(lib_used));
    return 1;
}

const char* charset_problem(const char* name) {
    static std::string problem;
    if (charset_known(name)) return nullptr;
    problem = std::string("--charset: no charset named '") + name + "'";
    return problem.c_str();
}

// ---------------------------------------------------------------------------
// The report

namespace {

struct count_text {
    long carry_counts::*count;
    const char* text;
    int changes;   // 0: a note; the game was carried as it stands
};

const count_text count_texts[] = {
    {&carry_counts::setup_stones, "setup stones (AB, AW, AE) left out", 1},
    {&carry_counts::passes, "passes left out", 1},
    {&carry_counts::off_board, "moves off the board left out", 1},
    {&carry_counts::wrong_player, "moves by the wrong player left out", 1},
    {&carry_counts::occupied, "moves on an occupied point left out", 1},
    {&carry_counts::not_centre, "first moves not on the centre left out", 1},
    {&carry_counts::other_size, "game trees for another board size left out", 1},
    {&carry_counts::other_game, "game trees of another game (GM) left out", 1},
    {&carry_counts::other_rule, "game trees under another rule (RU) left out", 1},
    {&carry_counts::below, "moves left out with them", 1},
    {&carry_counts::too_deep, "moves beyond move 225 left out", 1},
    {&carry_counts::variations, "variations left out (only the main line is read)", 1},
    {&carry_counts::centre_comments, "comments before the first move given to the centre move", 1},
    {&carry_counts::moved_comments, "comments of nodes without a move given to the move before", 1},
    {&carry_counts::lost_comments, "comments without a move to go to left out", 1},
    {&carry_counts::cut_comments, "comments cut to 70 characters", 1},
    {&carry_counts::foreign_chars, "characters outside ASCII and the six letters turned into ?", 1},
    {&carry_counts::reserved_chars, "characters [ \\ ] { | } turned into ?", 1},
    {&carry_counts::line_breaks, "line breaks in comments turned into spaces", 1},
    {&carry_counts::unknown_chars, "characters of an unknown charset turned into ?", 1},
    {&carry_counts::guessed_chars, "characters of text without CA that is not UTF-8 read as ISO-8859-1", 1},
    {&carry_counts::results, "results and players written as the last move's comment", 0},
    {&carry_counts::cut_results, "results left out: the game's line was cut short", 1},
    {&carry_counts::joined_lines, "games turned to join a line the library holds", 0},
    {&carry_counts::merge_comments, "comments the merge did not take (the move was in the library, or skipped)", 1},
    {&carry_counts::merge_marks, "marks the merge did not take (the move was in the library, or skipped)", 1},
};

const char* current_file = "";
int file_changed = 0;   // something of the file was left out or changed

const char* hint_of(long carry_counts::*count) {
    if (carry_opts.shift) return "";
    if (count == &carry_counts::not_centre) return " (--shift moves each game onto the centre)";
    if (count == &carry_counts::other_size) return " (--shift takes a game of another board when its stones fit)";
    return "";
}

void report_line(int game, const char* text, const char* hint, long n) {
    const std::string file = tool_shown(current_file);
    if (game > 0) std::fprintf(stderr, "%s: %s: game %d: %s%s: %ld\n", tool_name, file.c_str(), game, text, hint, n);
    else std::fprintf(stderr, "%s: %s: %s%s: %ld\n", tool_name, file.c_str(), text, hint, n);
}

// The counts of the game just carried, then cleared; game 0 for a file of one.
void report_game(int game, int several) {
    if (!several) game = 0;
    for (const count_text& c : count_texts) {
        long n = carried.*c.count;
        if (n == 0) continue;
        report_line(game, c.text, hint_of(c.count), n);
        if (c.changes) file_changed = 1;
    }
    // The pool and the comment area report as the editor's reader does.
    const char* prefix = "";
    char numbered[32];
    if (game > 0) {
        std::snprintf(numbered, sizeof numbered, "game %d: ", game);
        prefix = numbered;
    }
    if (carried.skipped_moves != 0)
        std::fprintf(stderr, "%s: %s: %sNO SPACE: Skipped %ld moves\n", tool_name, tool_shown(current_file).c_str(), prefix,
                     carried.skipped_moves);
    if (carried.skipped_comments != 0)
        std::fprintf(stderr, "%s: %s: %sNO SPACE: Skipped %ld comments\n", tool_name, tool_shown(current_file).c_str(), prefix,
                     carried.skipped_comments);
    if (carried.skipped_moves != 0 || carried.skipped_comments != 0) file_changed = 1;
    carried = carry_counts{};
}

void game_done(int game, int several) {
    report_game(game, several);
}

// What holds for the whole file: notes, and the properties not carried by name.
void report_file() {
    if (file_notes.several_moves != 0)
        report_line(0, "nodes with several moves read in order", "", file_notes.several_moves);
    if (file_notes.other_rules != 0)
        report_line(0, "game trees of GM[1] with five-in-a-row rules read", "", file_notes.other_rules);
    if (file_notes.unknown_charset != 0) {
        std::fprintf(stderr, "%s: %s: game trees with the unknown charset CA[%s], read as ASCII: %ld\n", tool_name,
                     tool_shown(current_file).c_str(), tool_shown(file_notes.unknown_name).c_str(),
                     file_notes.unknown_charset);
    }
    if (file_notes.named_used == 0) return;
    std::string names;
    for (int i = 0; i < file_notes.named_used; i++) {
        if (i > 0) names += ", ";
        names += file_notes.named[i].name;
        names += " " + std::to_string(file_notes.named[i].count);
    }
    if (file_notes.named_other != 0) names += ", others " + std::to_string(file_notes.named_other);
    std::fprintf(stderr, "%s: %s: properties not carried: %s\n", tool_name, tool_shown(current_file).c_str(),
                 tool_shown(names.c_str()).c_str());
    file_changed = 1;
}

// ---------------------------------------------------------------------------
// An archive of games: what ends a game's line is reported with the game's
// id as it ends; the rest, which a large archive meets in many games, is
// summed and reported once for the file.

carry_counts archive_sums = {};

int ends_the_line(long carry_counts::*count) {
    return count == &carry_counts::off_board || count == &carry_counts::occupied ||
           count == &carry_counts::not_centre || count == &carry_counts::too_deep ||
           count == &carry_counts::below;
}

void archive_game_done(long id) {
    for (const count_text& c : count_texts) {
        long n = carried.*c.count;
        if (n == 0) continue;
        if (ends_the_line(c.count)) report_line(static_cast<int>(id), c.text, hint_of(c.count), n);
        else archive_sums.*c.count += n;
        if (c.changes) file_changed = 1;
    }
    if (carried.skipped_moves != 0) {
        std::fprintf(stderr, "%s: %s: game %ld: NO SPACE: Skipped %ld moves\n", tool_name, tool_shown(current_file).c_str(),
                     id, carried.skipped_moves);
        file_changed = 1;
    }
    archive_sums.skipped_comments += carried.skipped_comments;
    carried = carry_counts{};
}

// Whether a kind changes what is written: always, never (a note), or only
// with --result, which writes the players and the result.
enum archive_change { NOTE, CHANGES, CHANGES_RESULT };

struct archive_text {
    long rif_counts::*count;
    const char* text;
    archive_change changes;
};

const archive_text archive_texts[] = {
    {&rif_counts::no_moves, "games without moves left out", CHANGES},
    {&rif_counts::unknown_players, "player ids the archive does not name, shown as ?", CHANGES_RESULT},
    {&rif_counts::unknown_rules, "rule ids the archive does not name", NOTE},
    {&rif_counts::unknown_tournaments, "tournament ids the archive does not name", NOTE},
    {&rif_counts::bad_results, "results other than 1, 0 and 0.5, written as ?", CHANGES_RESULT},
    {&rif_counts::bad_moves, "moves not in the h8 notation, each ending its game", CHANGES},
    {&rif_counts::other_rules, "games of other rules left out (--rule)", NOTE},
    {&rif_counts::other_tournaments, "games of other tournaments left out (--tournament)", NOTE},
};

// A --rule that names none of the archive's rules: the names it has.
void report_rule_names(const char* rule) {
    char names[400];
    rif_rule_names(names, sizeof names);
    std::fprintf(stderr, "%s: %s: no rule of the archive is named like '%s'; its rules: %s\n", tool_name,
                 tool_shown(current_file).c_str(), tool_shown(rule).c_str(),
                 names[0] != '\0' ? tool_shown(names).c_str() : "none");
}

void report_archive(const char* rule) {
    carried = archive_sums;
    archive_sums = carry_counts{};
    report_game(0, 0);
    if (rule != nullptr && rif_notes.rules_wanted == 0) report_rule_names(rule);
    for (const archive_text& a : archive_texts) {
        long n = rif_notes.*a.count;
        if (n == 0) continue;
        report_line(0, a.text, "", n);
        if (a.changes == CHANGES || (a.changes == CHANGES_RESULT && carry_opts.result)) file_changed = 1;
    }
}

// The games of an archive, read block by block; a document that is not
// well-formed XML is one error, and then nothing is written.
int carry_archive(record_source* source, int max_moves) {
    const char* rule = record_rule;
    if (rule != nullptr && rule_from_name(rule) == RULE_NONE) rule = nullptr;   // --rule none: every rule
    rif_read_options options = {max_moves, rule, record_tournament};
    const char* error = nullptr;
    int whole = rif_carry(source, &options, archive_game_done, &error);
    record_close(source);
    if (!whole) {
        std::string reason = std::string(error) + "; nothing written";
        tool_fail(current_file, reason.c_str());
        records_refused = 1;
        carried = carry_counts{};
        archive_sums = carry_counts{};
        return 0;
    }
    report_archive(rule);
    return 1;
}

}  // namespace

int carry_record_file(const char* path, int main_line, int max_moves, int* read) {
    static record_source source;
    record_text text;
    const char* why = nullptr;
    if (!record_open(path, &source, &why)) {
        tool_fail(path, why);
        return 0;
    }
    current_file = path;
    file_changed = 0;
    carry_file_start();
    if (rif_is_archive(source.head, source.head_size)) {
        *read = 1;
        return carry_archive(&source, max_moves) && !file_changed;
    }
    if (!record_read_rest(&source, &text, &why)) {
        tool_fail(path, why);
        return 0;
    }
    *read = 1;
    int whole = 1;
    if (main_line && psq_is_game(text.data, text.size)) {
        psq_carry(text.data, text.size, max_moves);
        report_game(0, 0);
    } else {
        int rule = record_rule == nullptr ? RULE_NONE : rule_from_name(record_rule);
        sgf_read_options options = {main_line, max_moves, record_charset, &text, rule < 0 ? RULE_NONE : rule};
        const char* error = nullptr;
        whole = sgf_carry(text.data, text.size, &options, game_done, &error);
        if (!whole) tool_fail(path, error);
    }
    report_file();
    record_free(&text);
    return whole && !file_changed;
}
