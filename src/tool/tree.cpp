// tovrek-lib tree: the replies known at one position of a library with the
// games that went through each and how they ended, as the result comments of
// game records (games --result, import --result) give them: a table that
// shows which reply was played most and which scored best.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "state/geometry.h"
#include "state/state.h"
#include "comments/results.h"
#include "tool/tool.h"

const char tree_about[] =
    "Shows one row for each reply known at the end of the line, most games\n"
    "first: the games through it, black's wins, white's wins, the draws and\n"
    "black's score (a win 1, a draw 1/2, over the games with a result), then\n"
    "the total. A game ends at a move whose comment is a result (\"B+\", \"W+\",\n"
    "\"Draw\" or \"?\", then the players as black - white, as games --result and\n"
    "import --result write it) or at a move without a reply, which counts as a\n"
    "game without a result; a game counts at every move of its line.\n";

const char tree_notes[] =
    "Exit status: 0 shown; 1 when the file could not be read or a move of the\n"
    "line is not in the library, or when the file was damaged or empty or did\n"
    "not fit (the table shows what was read); 2 for a usage error.\n";

static const char* line_text = nullptr;     // --line
static const char* player = nullptr;        // --player, "" for none
static const char* colour_text = nullptr;   // --as, "" for either colour


const tool_option tree_options[] = {
    tool_text("--line", "h8,g9,...", &line_text, "h8", tool_check_line,
              "the position at the end of this line from the centre, moves separated by commas, h8 first "
              "(default: h8 alone)"),
    tool_text("--player", "NAME", &player, "", nullptr,
              "only the games whose result comment names this player (a whole name or one word of it, case "
              "ignored)"),
    tool_text("--as", "black|white", &colour_text, "", tool_check_colour,
              "with --player, only the games in which the player had this colour"),
    tool_output("OUT.txt", "write the table to OUT.txt (default: standard output)"),
    tool_force("replace OUT.txt when it exists"),
    {},
};

// ---------------------------------------------------------------------------
// The players of a result comment

static const char* wanted_player = "";
static int wanted_colour = 0;   // 0 either, RESULT_BLACK, RESULT_WHITE

// The players of "RESULT black - white": what follows the result's word.
static int keep_player(std::uint32_t node, int result) {
    if (result == RESULT_UNKNOWN && lib_pool[node].info == 0) return 0;
    char text[COMMENT_MAX * 4 + 1];
    comment_utf8(node, text, sizeof text);
    const char* blank = std::strchr(text, ' ');
    if (blank == nullptr) return 0;
    std::string players = blank + 1;
    std::size_t dash = players.find(" - ");
    if (dash == std::string::npos) return 0;
    std::string black = players.substr(0, dash);
    std::string white = players.substr(dash + 3);
    if (wanted_colour != RESULT_WHITE && names_player(black.data(), black.size(), wanted_player)) return 1;
    if (wanted_colour != RESULT_BLACK && names_player(white.data(), white.size(), wanted_player)) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The table

struct tree_row {
    std::uint8_t square;
    result_tally tally;
};

static int digits(std::uint64_t n) {
    int d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}

static void out_score(const result_tally& t) {
    std::uint64_t decided = t.black + t.white + t.draws;
    if (decided == 0) {
        out_format("%8s\n", "-");
        return;
    }
    // Tenths of a percent, rounded half up, in whole numbers.
    std::uint64_t tenths = (2000 * t.black + 1000 * t.draws + decided) / (2 * decided);
    out_format("%5lu.%lu%%\n", static_cast<unsigned long>(tenths / 10), static_cast<unsigned long>(tenths % 10));
}

static void out_row(const char* move, const result_tally& t, int width) {
    out_format("%-5s  %*lu  %*lu  %*lu  %*lu", move, width, static_cast<unsigned long>(t.games), width,
               static_cast<unsigned long>(t.black), width, static_cast<unsigned long>(t.white), width,
               static_cast<unsigned long>(t.draws));
    out_score(t);
}

static void out_table(const std::vector<tree_row>& rows, const result_tally& total) {
    int width = std::max(5, digits(total.games));
    out_format("%-5s  %*s  %*s  %*s  %*s  %6s\n", "move", width, "games", width, "black", width, "white", width,
               "draws", "score");
    for (const tree_row& row : rows) {
        char name[4];
        square_name(row.square, name);
        out_row(name, row.tally, width);
    }
    out_row("total", total, width);
}

int run_tree(const tool_args* args) {
    const char* file = args->inputs[0];
    if (player[0] == '\0' && colour_text[0] != '\0') return tool_usage("tree", "--as needs --player");
    if (!tool_load(file)) return tool_fail(file, tool_open_error());
    std::string missing;
    if (!tool_follow_line(&missing)) return tool_fail(file, missing.c_str());
    wanted_player = player;
    wanted_colour = tool_colour(colour_text);
    result_keep keep = player[0] != '\0' ? keep_player : nullptr;
    std::vector<tree_row> rows;
    result_tally total{};
    for (std::uint32_t reply = lib_pool[the_index].child; reply != 0; reply = lib_pool[reply].sibling) {
        tree_row row{lib_pool[reply].pos, {}};
        tally_games(reply, keep, &row.tally);
        total.games += row.tally.games;
        total.black += row.tally.black;
        total.white += row.tally.white;
        total.draws += row.tally.draws;
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const tree_row& a, const tree_row& b) { return a.tally.games > b.tally.games; });
    if (!out_open(args->output, args->force)) return EXIT_FAILED;
    out_table(rows, total);
    if (!out_close()) return EXIT_FAILED;
    const char* problem = tool_read_problem();
    return problem == nullptr ? EXIT_DONE : tool_fail(file, problem);
}
