// The commands of the tool, one row each: what it is called, what it takes
// and writes, the checks the parser makes before it runs, its options and
// the text of its help. main reads the first argument against this table,
// and so do the tests that run a command in their own process.
#include <cstring>

#include "tool/tool.h"

const tool_command tool_commands[] = {
    {"info", "moves, comments, marks and damage of each file", "FILE...", "file",
     TOOL_INPUTS,
     info_options, info_about, info_notes, run_info},
    {"dump", "the tree as text, one move a line", "FILE", "file",
     TOOL_ONE_INPUT | TOOL_WRITES | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     dump_options, dump_about, dump_notes, run_dump},
    {"merge", "merge libraries into a new one", "A.DAT B.DAT...", "file",
     TOOL_INPUTS | TOOL_WRITES_REQUIRED | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     merge_options, merge_about, merge_notes, run_merge},
    {"render", "the board as a picture", "FILE", "file",
     TOOL_ONE_INPUT | TOOL_WRITES_REQUIRED | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE | TOOL_VALUES_LAST,
     render_options, render_about, render_notes, run_render},
    {"export", "the library as one SGF game tree", "FILE", "library",
     TOOL_ONE_INPUT | TOOL_WRITES | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     export_options, export_about, export_notes, run_export},
    {"import", "SGF files into one library", "IN.sgf...", "SGF file",
     TOOL_INPUTS | TOOL_WRITES_REQUIRED | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     import_options, import_about, import_notes, run_import},
    {"positions", "positions reached by more than one line", "FILE", "file",
     TOOL_ONE_INPUT | TOOL_WRITES | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     positions_options, positions_about, positions_notes, run_positions},
    {"games", "game records into a library", "GAME...", "game",
     TOOL_INPUTS | TOOL_WRITES_REQUIRED | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     games_options, games_about, games_notes, run_games},
    {"tree", "each reply's games and results", "FILE", "file",
     TOOL_ONE_INPUT | TOOL_WRITES | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     tree_options, tree_about, tree_notes, run_tree},
    {"judge", "who has won, and where black may not play", "POSITION", "position",
     0,
     judge_options, judge_about, judge_notes, run_judge},
    {"vcf", "a victory by continuous fours", "POSITION | FILE --all", "library",
     TOOL_WRITES | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     vcf_options, vcf_about, vcf_notes, run_vcf},
    {"recover", "a library's journal of changes not saved applied", "FILE", "file",
     TOOL_ONE_INPUT | TOOL_WRITES | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     recover_options, recover_about, recover_notes, run_recover},
    {"analyse", "an engine's moves added to the library", "FILE", "file",
     TOOL_ONE_INPUT | TOOL_WRITES | TOOL_OUTPUT_NOT_INPUT | TOOL_FORCE,
     analyse_options, analyse_about, analyse_notes, run_analyse},
};

const int tool_command_count = sizeof tool_commands / sizeof tool_commands[0];

const tool_command* tool_find_command(const char* name) {
    for (const tool_command& c : tool_commands) {
        if (std::strcmp(c.name, name) == 0) return &c;
    }
    return nullptr;
}
