// tovrek-lib import: SGF files into one library, each game tree merged as
// Ctrl-A merges a table.
#include <vector>

#include "records/carry.h"
#include "tool/records.h"
#include "tool/rules_args.h"
#include "tool/tool.h"

const char import_about[] =
    "Reads SGF files (FF[1] to FF[4], five-in-a-row: GM[4], no GM, or GM[1] with\n"
    "a five-in-a-row RU) and RenjuNet's XML archives of games (.rif) into one new\n"
    "library: every game tree of every file is merged into it as the editor\n"
    "merges a table. What cannot be carried (setup\n"
    "stones, passes, moves off the board, by the wrong player or on an occupied\n"
    "point, lines not starting at the centre, other boards, long comments,\n"
    "characters the library cannot hold, other properties by name) is reported\n"
    "per file and game with counts; the rest is still written.\n";

const tool_option import_options[] = {
    tool_output("OUT.DAT", "the new library (never over an existing file)"),
    tool_flag("--shift", &carry_opts.shift, "move each game tree so that its first stone is on the centre"),
    tool_flag("--fold", &carry_opts.fold,
              "turn and mirror each game tree into one of the eight orientations, so one opening played any way "
              "round is one line"),
    tool_flag("--result", &carry_opts.result, "the result and players as the comment of the main line's last move: B+, W+, Draw or ?, then black - "
              "white (from RE, PB, PW)"),
    tool_text("--charset", "NAME", &record_charset, nullptr, charset_problem,
              "read the text in charset NAME whatever its CA says"),
    tool_text("--rule", "R", &record_rule, nullptr, rule_problem,
              "take only the game trees whose RU names rule R (freestyle, standard or renju) or no rule, and "
              "the games of a .rif whose rule's name holds R; the others are reported as left out"),
    tool_text("--tournament", "TEXT", &record_tournament, nullptr, nullptr,
              "only the games of a .rif whose tournament's name holds TEXT (case ignored)"),
    tool_force("write over an existing OUT.DAT"),
    {},
};

const char import_notes[] =
    "Exit status: 0 all carried, 1 something left out or changed, 2 usage.\n";

int run_import(const tool_args* args) {
    records_refused = 0;
    carry_into_empty();
    int all_carried = 1;
    int any_read = 0;
    for (const char* in : args->inputs) {
        if (!carry_record_file(in, 0, 0, &any_read)) all_carried = 0;
    }
    // No file could be read at all, or an archive was not well-formed: there
    // is nothing to write.
    if (!any_read || records_refused) return EXIT_FAILED;
    if (!carry_finish(args->output, args->force)) return EXIT_FAILED;
    return all_carried ? EXIT_DONE : EXIT_FAILED;
}
