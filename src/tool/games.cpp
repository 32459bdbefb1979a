// tovrek-lib games: game records into a library, each game's opening merged
// as one line, so the same opening played twice is one line.
#include <cstdio>
#include <string>
#include <vector>

#include "state/state.h"
#include "platform/console.h"
#include "records/carry.h"
#include "tool/records.h"
#include "tool/tool.h"

const char games_about[] =
    "Merges game records into a library, each game's moves as one line, in the\n"
    "order of the files: Piskvork .psq files, SGF game records (the main line of\n"
    "each game tree) and RenjuNet's XML archive of tournament games (.rif, told\n"
    "by its content). What cannot be carried is reported per file and game with\n"
    "counts, as import does.\n";

static int max_moves = 0;            // --moves; 0: all
static const char* player = nullptr;   // --player, "" for all
static const char* colour = nullptr;   // --as, "" for either


const tool_option games_options[] = {
    tool_output("OUT.DAT", "a new library (never over an existing file)"),
    tool_into("--into", "LIB.DAT", "merge into the existing library LIB.DAT and save it"),
    tool_number("--moves", "N", &max_moves, 0, 1, MAX_LINE, "a number",
                "only the first N moves of each game (all by default)"),
    tool_flag("--shift", &carry_opts.shift,
              "move each game, without turning it, so that its first stone is on the centre (any board size); a "
              "game that then leaves the 15 x 15 board is cut at that move"),
    tool_flag("--fold", &carry_opts.fold,
              "turn and mirror each game into one orientation of the eight, so the same opening played any way "
              "round is one line"),
    tool_flag("--result", &carry_opts.result,
              "the result and players as the comment of the last move, when it has none: B+, W+, Draw or ?, "
              "then black - white (from RE, PB, PW; a .psq's engines and last line; a .rif's bresult and players)"),
    tool_text("--player", "NAME", &player, "", nullptr,
              "only the games of this player (SGF's PB or PW, a .psq's engine lines, a .rif's players; a whole "
              "name or one word of it, case ignored)"),
    tool_text("--as", "black|white", &colour, "", tool_check_colour,
              "with --player, only the games in which the player had this colour"),
    tool_text("--rule", "NAME", &record_rule, nullptr, nullptr,
              "only the games of a .rif whose rule's name holds NAME (case ignored); of SGF, "
              "when NAME is freestyle, standard or renju, the game trees whose RU names it or no rule"),
    tool_text("--tournament", "TEXT", &record_tournament, nullptr, nullptr,
              "only the games of a .rif whose tournament's name holds TEXT (case ignored)"),
    tool_text("--charset", "NAME", &record_charset, nullptr, charset_problem,
              "read SGF text in charset NAME whatever its CA says"),
    tool_force("write over an existing OUT.DAT"),
    {},
};

const char games_notes[] =
    "Exit status: 0 all carried, 1 something left out or changed, 2 usage.\n";

// The progress line, only on a terminal and only for more than one file.
// Whether stderr is one is asked once, not once a file.
static int progress_shown = 0;
static int progress_wanted = -1;

static void show_progress(std::size_t done, std::size_t total) {
    if (total < 2) return;
    if (progress_wanted < 0) progress_wanted = con_is_terminal(stderr);
    if (!progress_wanted) return;
    std::fprintf(stderr, "\r%s: games: %zu of %zu files", tool_name, done, total);
    std::fflush(stderr);
    progress_shown = 1;
}

// Returns to the first column and erases to the end of the line. Nothing is sent unless a line was
// shown, so redirected output gets no escape codes.
static void clear_progress() {
    if (!progress_shown) return;
    std::fputs("\r\033[K", stderr);
    progress_shown = 0;
}

// The library the games go into, loaded whole; a damaged one is not written over.
static int open_into(const char* path) {
    if (!tool_load(path)) {
        tool_fail(path, tool_open_error());
        return 0;
    }
    // A load can succeed and still report a problem; returning 0 then makes run_games stop before
    // anything is saved over the file.
    const char* problem = tool_read_problem();
    if (problem != nullptr) {
        std::string reason = std::string(problem) + "; left as it is";
        tool_fail(path, reason.c_str());
        return 0;
    }
    return 1;
}

// The run's choice of games, and at the end how many it left out.
static int choose_player() {
    if (player[0] == '\0' && colour[0] != '\0') return 0;
    carry_opts.player = player[0] != '\0' ? player : nullptr;
    carry_opts.player_colour = tool_colour(colour);
    games_of_others = 0;
    return 1;
}

static void report_others() {
    if (carry_opts.player != nullptr)
        std::fprintf(stderr, "%s: games of other players left out: %ld\n", tool_name, games_of_others);
    carry_opts.player = nullptr;
    carry_opts.player_colour = 0;
    carry_opts.fold_to_library = 0;
}

int run_games(const tool_args* args) {
    records_refused = 0;
    const char* into = args->into;
    if (!choose_player()) return tool_usage("games", "--as needs --player");
    carry_opts.fold_to_library = carry_opts.fold && into != nullptr;
    const std::vector<const char*>& games = args->inputs;
    if (into != nullptr) {
        if (!open_into(into)) return EXIT_FAILED;
    } else {
        carry_into_empty();
    }
    int all_carried = 1;
    int any_read = 0;
    // The count of files done stands while the next one is read, and gives
    // way to anything reported about it.
    for (std::size_t i = 0; i < games.size(); i++) {
        clear_progress();
        if (!carry_record_file(games[i], 1, max_moves, &any_read)) all_carried = 0;
        show_progress(i + 1, games.size());
    }
    clear_progress();
    report_others();
    // No file could be read at all, or an archive was not well-formed: there
    // is nothing to write.
    if (!any_read || records_refused) return EXIT_FAILED;
    int written = into != nullptr ? carry_finish(into, 1) : carry_finish(args->output, args->force);
    if (!written) return EXIT_FAILED;
    return all_carried ? EXIT_DONE : EXIT_FAILED;
}
