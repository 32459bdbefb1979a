// tovrek-lib import: SGF files into one library, each game tree merged as
// Ctrl-A merges a table.
#include <vector>

#include "records/carry.h"
#include "tool/records.h"
#include "tool/tool.h"

const char help_import[] =
    "Usage: tovrek-lib import IN.sgf... -o OUT.DAT [--shift] [--fold] [--result]\n"
    "                  [--charset NAME] [--force]\n"
    "Reads SGF files (FF[1] to FF[4], five-in-a-row: GM[4], no GM, or GM[1] with\n"
    "a five-in-a-row RU) into one new library: every game tree of every file is\n"
    "merged into it as the editor merges a table. What cannot be carried (setup\n"
    "stones, passes, moves off the board, by the wrong player or on an occupied\n"
    "point, lines not starting at the centre, other boards, long comments,\n"
    "characters the library cannot hold, other properties by name) is reported\n"
    "per file and game with counts; the rest is still written.\n"
    "  -o OUT.DAT      the new library (never over an existing file)\n"
    "  --shift         move each game tree so that its first stone is on the centre\n"
    "  --fold          turn and mirror each game tree into one of the eight\n"
    "                  orientations, so one opening played any way round is one line\n"
    "  --result        RE, PB and PW as the comment of the main line's last move\n"
    "  --charset NAME  read the text in charset NAME whatever its CA says\n"
    "  --force         write over an existing OUT.DAT\n"
    "Exit status: 0 all carried, 1 something left out or changed, 2 usage.\n";

int run_import(int argc, char** argv) {
    const char* out = nullptr;
    int force = 0;
    const tool_option options[] = {{"-o", &out, nullptr}, {"--force", nullptr, &force},
                                   {"--shift", nullptr, &carry_opts.shift}, {"--fold", nullptr, &carry_opts.fold},
                                   {"--result", nullptr, &carry_opts.result}, {"--charset", &record_charset, nullptr},
                                   {}};
    std::vector<const char*> inputs;
    int status = tool_parse_args("import", help_import, argc, argv, options, &inputs, nullptr);
    if (status != TOOL_GO_ON) return status;
    status = check_record_options("import");
    if (status != TOOL_GO_ON) return status;
    if (inputs.empty()) return tool_usage("import", "no SGF file given");
    if (out == nullptr) return tool_usage("import", "no output file given (-o OUT.DAT)");
    if (tool_refuse_input_as_output(out, inputs)) return EXIT_FAILED;
    if (tool_refuse_existing(out, force)) return EXIT_FAILED;
    carry_into_empty();
    int all_carried = 1;
    int any_read = 0;
    for (const char* in : inputs) {
        if (!carry_record_file(in, 0, 0, &any_read)) all_carried = 0;
    }
    // No file could be read at all: there is nothing to write.
    if (!any_read) return EXIT_FAILED;
    if (!carry_finish(out, force)) return EXIT_FAILED;
    return all_carried ? EXIT_DONE : EXIT_FAILED;
}
