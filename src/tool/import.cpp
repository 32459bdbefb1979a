// tovrek-lib import: SGF files into one library, each game tree merged as
// Ctrl-A merges a table.
#include <string>
#include <vector>

#include "tool/carry.h"
#include "tool/sgf.h"
#include "tool/tool.h"

const char help_import[] =
    "Usage: tovrek-lib import IN.sgf... -o OUT.DAT [--force]\n"
    "Reads SGF files (FF[1] to FF[4], five-in-a-row or no game given, 15 x 15)\n"
    "into one new library: every game tree of every file is merged into it as\n"
    "the editor merges a table. What cannot be carried (setup stones, passes,\n"
    "moves off the board or by the wrong player, lines not starting at the\n"
    "centre, other boards, long comments, characters the library cannot hold)\n"
    "is reported per file with counts; the rest is still written.\n"
    "  -o OUT.DAT   the new library (never over an existing file)\n"
    "  --force      write over an existing OUT.DAT\n"
    "Exit status: 0 all carried, 1 something left out or changed, 2 usage.\n";

int run_import(int argc, char** argv) {
    const char* out = nullptr;
    int force = 0;
    const tool_option options[] = {{"-o", &out, nullptr}, {"--force", nullptr, &force}, {}};
    std::vector<const char*> inputs;
    int status = tool_parse_args("import", help_import, argc, argv, options, &inputs, nullptr);
    if (status != TOOL_GO_ON) return status;
    if (inputs.empty()) return tool_usage("import", "no SGF file given");
    if (out == nullptr) return tool_usage("import", "no output file given (-o OUT.DAT)");
    if (tool_refuse_input_as_output(out, inputs)) return EXIT_FAILED;
    if (tool_refuse_existing(out, force)) return EXIT_FAILED;
    carry_into_empty();
    int all_carried = 1;
    for (const char* in : inputs) {
        std::string text;
        if (!carry_read_file(in, &text)) {
            all_carried = 0;
            continue;
        }
        carry_file_start();
        sgf_carry_file(in, text, 0, 0);
        if (carry_report(in)) all_carried = 0;
    }
    if (!carry_finish(out, force)) return EXIT_FAILED;
    return all_carried ? EXIT_DONE : EXIT_FAILED;
}
