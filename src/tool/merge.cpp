// tovrek-lib merge: a new library, then each file added to it in the order
// given, as Ctrl-A adds a table, then saved as Ctrl-S saves. The merge is the
// editor's reader itself, so a move the library already holds keeps its
// comment and mark, and the centre move takes nothing from any file.
#include <cstdio>
#include <vector>

#include "state/state.h"
#include "tool/tool.h"

const char merge_about[] =
    "Makes a new library holding only the centre move, adds each file to it in\n"
    "the order given exactly as TOVREK's Ctrl-A adds a table, and writes the\n"
    "result to OUT.DAT as Ctrl-S saves it. For each file it shows TOVREK's\n"
    "report: the moves added, the file's date and time, and the comments and\n"
    "marks added or what did not fit. A move already in the library keeps its\n"
    "comment and mark; the centre move keeps none from any file.\n";

const tool_option merge_options[] = {
    tool_output("OUT.DAT", "the new library (required)"),
    tool_force("replace OUT.DAT when it exists"),
    {},
};

const char merge_notes[] =
    "Exit status: 0 when every file was added whole; 1 when a file could not be\n"
    "read (nothing is written), or was damaged or empty, or did not fit in the\n"
    "16000000 moves and 160000000 comment bytes a library holds at most\n"
    "(OUT.DAT then holds what did); 2 for a usage error.\n";

int run_merge(const tool_args* args) {
    const char* output = args->output;
    tool_new_library();
    out_open(nullptr, 0);
    int whole = 1;
    for (const char* file : args->inputs) {
        if (!tool_merge_file(file)) {
            out_close();
            return tool_fail(file, tool_open_error());
        }
        out_format("%s\n", tool_shown(file).c_str());
        out_read_report("  ");
        const char* problem = tool_read_problem();
        if (problem != nullptr) {
            std::fflush(stdout);
            tool_fail(file, problem);
            whole = 0;
        }
    }
    if (!tool_write_library(output, args->force)) {
        out_close();
        return EXIT_FAILED;
    }
    out_format("%s\n  Saved %lu moves\n", tool_shown(output).c_str(), static_cast<unsigned long>(lib_used));
    if (!out_close()) return EXIT_FAILED;
    return whole ? EXIT_DONE : EXIT_FAILED;
}
