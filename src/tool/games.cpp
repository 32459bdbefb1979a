// tovrek-lib games: game records into a library, each game's opening merged
// as one line, so the same opening played twice is one line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "state/state.h"
#include "platform/console.h"
#include "records/carry.h"
#include "tool/records.h"
#include "tool/tool.h"

// Checks the command line, picks the library to fill, feeds each game record to carry_record_file
// and writes the library once at the end. The option and path checks come before the library is
// loaded or emptied, so a usage error leaves it as it was. open_into loads an existing library and
// carry_into_empty starts a new one; either way it sits in the shared state that carry_finish then
// writes. The progress helpers share progress_shown, which tells whether a line is there to be
// erased.
const char help_games[] =
    "Usage: tovrek-lib games GAME... (-o OUT.DAT | --into LIB.DAT) [--moves N]\n"
    "                  [--shift] [--fold] [--result] [--charset NAME] [--force]\n"
    "Merges game records into a library, each game's moves as one line, in the\n"
    "order of the files: Piskvork .psq files and SGF game records (the main\n"
    "line of each game tree). What cannot be carried is reported per file and\n"
    "game with counts, as import does.\n"
    "  -o OUT.DAT      a new library (never over an existing file)\n"
    "  --into LIB.DAT  merge into the existing library LIB.DAT and save it\n"
    "  --moves N       only the first N moves of each game (all by default)\n"
    "  --shift         move each game, without turning it, so that its first\n"
    "                  stone is on the centre (any board size); a game that then\n"
    "                  leaves the 15 x 15 board is cut at that move\n"
    "  --fold          turn and mirror each game into one orientation of the\n"
    "                  eight, so the same opening played any way round is one line\n"
    "  --result        the result and players (RE, PB, PW; a .psq's last lines)\n"
    "                  as the comment of the last move, when it has none\n"
    "  --charset NAME  read SGF text in charset NAME whatever its CA says\n"
    "  --force         write over an existing OUT.DAT\n"
    "Exit status: 0 all carried, 1 something left out or changed, 2 usage.\n";

// The progress line, only on a terminal and only for more than one file.
static int progress_shown = 0;

// The line starts with a carriage return and has no newline, so each call overwrites the one
// before.
static void show_progress(std::size_t done, std::size_t total) {
    if (total < 2 || !con_is_terminal(stderr)) return;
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

int run_games(int argc, char** argv) {
    const char* out = nullptr;
    const char* into = nullptr;
    const char* moves = nullptr;
    int force = 0;
    const tool_option options[] = {
        {"-o", &out, nullptr}, {"--into", &into, nullptr}, {"--moves", &moves, nullptr},
        {"--force", nullptr, &force}, {"--shift", nullptr, &carry_opts.shift}, {"--fold", nullptr, &carry_opts.fold},
        {"--result", nullptr, &carry_opts.result}, {"--charset", &record_charset, nullptr}, {}};
    std::vector<const char*> games;
    int status = tool_parse_args("games", help_games, argc, argv, options, &games, nullptr);
    if (status != TOOL_GO_ON) return status;
    status = check_record_options("games");
    if (status != TOOL_GO_ON) return status;
    // 0 means that --moves was not given; an accepted number is at least 1.
    int max_moves = 0;
    if (moves != nullptr) {
        char* end = nullptr;
        long n = std::strtol(moves, &end, 10);
        // The end test rejects "12x", and the lower bound catches an empty argument, which strtol
        // reads as 0. A number too large for a long comes back as LONG_MAX and fails the upper
        // bound.
        if (*end != '\0' || n < 1 || n > MAX_LINE) return tool_usage("games", "--moves takes a number from 1 to 225");
        max_moves = static_cast<int>(n);
    }
    if (games.empty()) return tool_usage("games", "no game given");
    // True when both or neither were given: exactly one target must be named.
    if ((out == nullptr) == (into == nullptr)) return tool_usage("games", "give either -o OUT.DAT or --into LIB.DAT");
    if (tool_refuse_input_as_output(out != nullptr ? out : into, games)) return EXIT_FAILED;
    if (out != nullptr && tool_refuse_existing(out, force)) return EXIT_FAILED;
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
        // A file that fails only clears all_carried. The loop goes on, and the library is still
        // written if any file could be read, but the exit status is then EXIT_FAILED.
        if (!carry_record_file(games[i], 1, max_moves, &any_read)) all_carried = 0;
        show_progress(i + 1, games.size());
    }
    clear_progress();
    // No file could be read at all: there is nothing to write.
    if (!any_read) return EXIT_FAILED;
    // --into names a library that was just loaded, so it is written with force set whatever
    // --force says; -o keeps the user's choice.
    int written = into != nullptr ? carry_finish(into, 1) : carry_finish(out, force);
    if (!written) return EXIT_FAILED;
    return all_carried ? EXIT_DONE : EXIT_FAILED;
}
