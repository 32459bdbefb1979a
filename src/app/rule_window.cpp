// The window's rule: the current line set on a rules board and its last
// move judged, each time a command has added a move to the line.
#include "app/rule_window.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "comments/store.h"
#include "files/names.h"
#include "library/line.h"
#include "platform/config_file.h"
#include "platform/video.h"
#include "platform/whole_file.h"
#include "rules/vcf.h"
#include "state/state.h"


int window_rule_given = 0;

// ---------------------------------------------------------------------------
// The rule remembered per library

constexpr std::size_t RULES_FILE_LIMIT = 1 << 20;

// The remembered rules as text ("" when there are none), and the library's
// key, its real path; 0 when either cannot be had or the path cannot be a
// key (a tab or a line break in it).
static int rules_and_key(std::string* text, char* path, char* key, std::size_t size) {
    if (!config_file_path("rules", path, size) || !real_file_path(dat_path, key, size)) return 0;
    if (std::strpbrk(key, "\t\n") != nullptr) return 0;
    whole_file file;
    const char* why = nullptr;
    text->clear();
    if (whole_file_read(path, RULES_FILE_LIMIT, &file, &why)) {
        text->assign(file.data, file.size);
        whole_file_free(&file);
    }
    return 1;
}

// The lines "rule<TAB>path" of the text, as they stand.
struct rule_line {
    std::string rule;
    std::string path;
};
static std::vector<rule_line> rule_lines(const std::string& text) {
    std::vector<rule_line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::size_t tab = text.find('\t', at);
        if (tab < end) lines.push_back({text.substr(at, tab - at), text.substr(tab + 1, end - tab - 1)});
        at = end + 1;
    }
    return lines;
}

// Each line of text but the one of key, then key's own when rule is one.
static std::string without_key(const std::string& text, const char* key, int rule) {
    std::string out;
    for (const rule_line& line : rule_lines(text)) {
        if (line.path != key) out += line.rule + "\t" + line.path + "\n";
    }
    if (rule != RULE_NONE) out += std::string(rule_name(rule)) + "\t" + key + "\n";
    return out;
}

static int remembered_rule(const std::string& text, const char* key) {
    for (const rule_line& line : rule_lines(text)) {
        if (line.path != key) continue;
        int rule = rule_from_name(line.rule.c_str());
        return rule < 0 ? RULE_NONE : rule;
    }
    return RULE_NONE;
}

void rule_for_library() {
    if (window_rule_given) return;
    std::string text;
    char path[4096], key[4096];
    game_rule = rules_and_key(&text, path, key, sizeof path) ? remembered_rule(text, key) : RULE_NONE;
}

static int remember_rule() {
    std::string text;
    char path[4096], key[4096];
    if (!rules_and_key(&text, path, key, sizeof path)) return 0;
    std::string kept = without_key(text, key, game_rule);
    const char* why = nullptr;
    return kept == text || config_file_replace(path, kept.data(), kept.size(), &why);
}

void rule_cycle_command() {
    game_rule = (game_rule + 1) % RULE_COUNT;
    window_rule_given = 0;
    char note[48];
    std::snprintf(note, sizeof note, "Rule: %s%s", rule_name(game_rule), remember_rule() ? "" : " (not remembered)");
    set_pane_note(note);
}

static const char* side_name(int stone) { return stone == STONE_BLACK ? "Black" : "White"; }

// The two ends of the row of the side's stones through square along d.
static void row_ends(const rules_board* board, std::uint8_t square, int d, char first[4], char last[4]) {
    int side = board->stone[square];
    int back = 0, on = 0;
    while (board_step(square, d, -(back + 1)) != 0 && board->stone[board_step(square, d, -(back + 1))] == side) ++back;
    while (board_step(square, d, on + 1) != 0 && board->stone[board_step(square, d, on + 1)] == side) ++on;
    std::uint8_t a = board_step(square, d, -back), b = board_step(square, d, on);
    // Left to right, or bottom to top on a column, as players read a row.
    if (square_column(a) > square_column(b) || (square_column(a) == square_column(b) && square_row(a) < square_row(b))) {
        std::uint8_t t = a;
        a = b;
        b = t;
    }
    square_name(a, first);
    square_name(b, last);
}

static void say_win(rules_board* board, std::uint8_t square, char* out) {
    int side = board->stone[square];
    int runs[LINE_DIRECTIONS];
    runs_through(board, square, side, runs);
    int exactly = five_means_exactly(game_rule, side);
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        if (runs[d] == 5) {
            char first[4], last[4];
            row_ends(board, square, d, first, last);
            std::snprintf(out, PANE_NOTE_MAX + 1, "%s wins: five %s\xE2\x80\x93%s", side_name(side), first, last);
            return;
        }
    }
    for (int d = 0; d < LINE_DIRECTIONS; ++d) {
        if (!exactly && runs[d] > 5) {
            std::snprintf(out, PANE_NOTE_MAX + 1, "%s wins: overline", side_name(side));
            return;
        }
    }
}

int line_board(rules_board* board, std::uint8_t* last) {
    board_clear(board);
    *last = 0;
    for (int k = 1; k <= move_count; ++k) {
        std::uint8_t square = lib_pool[move_path[k]].pos;
        if (!is_square(square) || board->stone[square] != STONE_NONE) return 0;
        board_place(board, square, k % 2 == 1 ? STONE_BLACK : STONE_WHITE);
        *last = square;
    }
    return 1;
}

void judge_line(char* out) {
    out[0] = '\0';
    if (game_rule == RULE_NONE || move_count < 1) return;
    rules_board board;
    std::uint8_t last = 0;
    if (!line_board(&board, &last)) return;
    int mover = board.stone[last];
    int winner = winner_after(&board, last, game_rule);
    if (winner == STONE_NONE) return;
    if (winner == mover) {
        say_win(&board, last, out);
        return;
    }
    // Black's foul under renju: the move is judged on the board before it.
    board_take_back(&board, last);
    std::snprintf(out, PANE_NOTE_MAX + 1, "Forbidden for black: %s", foul_name(black_foul(&board, last)));
}

void announce_last_move() {
    char note[PANE_NOTE_MAX + 1];
    judge_line(note);
    if (note[0] != '\0') set_pane_note(note);
}

// ---------------------------------------------------------------------------
// V

constexpr int WINDOW_VCF_DEPTH = 15;
constexpr long WINDOW_VCF_NODES = 5000000;

static std::uint8_t found_line[VCF_LINE_MAX];
static int found_length = 0;

static int key_stops_search(void*) { return kbd_key_waiting(); }

// "VCF for black in 7: i9 j10 ...", as many moves as the pane holds.
static void say_line(const vcf_result& r, int attacker) {
    char note[PANE_NOTE_MAX + 1];
    int at = std::snprintf(note, sizeof note, "VCF for %s in %d:", attacker == STONE_BLACK ? "black" : "white", r.moves);
    for (int k = 0; k < r.length; ++k) {
        char name[4];
        square_name(r.line[k], name);
        // Room for this move and, when more follow, for " ...".
        int need = 1 + static_cast<int>(std::strlen(name)) + (k + 1 < r.length ? 4 : 0);
        if (at + need > PANE_NOTE_MAX) {
            std::snprintf(note + at, sizeof note - static_cast<std::size_t>(at), " ...");
            break;
        }
        at += std::snprintf(note + at, sizeof note - static_cast<std::size_t>(at), " %s", name);
    }
    set_pane_note(note);
}

static int stopped_by_key = 0;

int vcf_stopped_by_key() { return stopped_by_key; }

int vcf_window_command() {
    found_length = 0;
    stopped_by_key = 0;
    if (game_rule == RULE_NONE) {
        set_pane_note("VCF: pick a rule with F4 first");
        return 0;
    }
    rules_board board;
    std::uint8_t last = 0;
    if (!line_board(&board, &last)) {
        set_pane_note("VCF: a square twice on this line");
        return 0;
    }
    int attacker = board.stones % 2 == 0 ? STONE_BLACK : STONE_WHITE;
    static vcf_table table = {nullptr, 0, 0};
    if (table.slots == nullptr && !vcf_table_make(&table, 18)) {
        set_pane_note("VCF: not enough memory for the search");
        return 0;
    }
    vcf_limits limits{WINDOW_VCF_DEPTH, WINDOW_VCF_NODES, key_stops_search, nullptr};
    vcf_result r;
    vcf_search(&board, attacker, game_rule, &limits, &table, &r);
    if (r.found) {
        say_line(r, attacker);
        std::memcpy(found_line, r.line, static_cast<std::size_t>(r.length));
        found_length = r.length;
        return 1;
    }
    char note[PANE_NOTE_MAX + 1];
    if (!r.stopped) std::snprintf(note, sizeof note, "No VCF within %d", WINDOW_VCF_DEPTH);
    else if (r.nodes > WINDOW_VCF_NODES) std::snprintf(note, sizeof note, "No VCF within %d found in %ld nodes", r.depth_done, r.nodes - 1);
    else {
        std::snprintf(note, sizeof note, "VCF search stopped (none within %d)", r.depth_done);
        stopped_by_key = 1;
    }
    set_pane_note(note);
    return 0;
}

void vcf_add_line() {
    std::uint32_t first_new = 0;
    int added = 0;
    int k = 0;
    for (; k < found_length; ++k) {
        int result = add_or_go(found_line[k]);
        if (result == MOVE_POOL_FULL) break;
        if (result != MOVE_ADDED) continue;
        ++added;
        if (first_new == 0) first_new = the_index;
    }
    int commented = 1;
    if (first_new != 0) {
        release_comment(first_new, 1);
        comment_len = 3;
        std::memcpy(&comment_buf[1], "VCF", 3);
        recount_info_free();
        commented = store_comment(first_new, 1);
        recount_info_free();
    }
    var_node = 0;
    cursor_to_pos(lib_pool[the_index].pos);
    char note[PANE_NOTE_MAX + 1];
    if (k < found_length) std::snprintf(note, sizeof note, "VCF line: no room, %d of %d moves added", added, found_length);
    else if (!commented) std::snprintf(note, sizeof note, "VCF line: %d moves added, no room for the comment", added);
    else std::snprintf(note, sizeof note, "VCF line: %d moves added", added);
    set_pane_note(note);
    found_length = 0;
}
