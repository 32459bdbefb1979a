// tovrek-lib info: what each file holds and what the reader said about it.
// Each file is read as the editor loads its library, into the editor's
// arenas; the counts are the reader's own counters, the shape of the tree and
// its positions come from the one walk of the position index.
#include <cstdint>
#include <cstdio>

#include "state/geometry.h"
#include "state/state.h"
#include "files/reader.h"
#include "library/positions.h"
#include "tool/tool.h"
#include "undo/journal.h"

const char info_about[] =
    "Reads each library file as TOVREK loads it and shows its moves, comments\n"
    "and marks, the longest line (in moves, the centre move counted), the most\n"
    "replies known at one position, and the report TOVREK gives after loading\n"
    "it: the moves read, the file's date and time, the comments and marks or\n"
    "what did not fit, and the damage the reader met; then, when there are\n"
    "any, the moves on a square their line already holds and a first move off\n"
    "the centre (read as the centre), which the reader keeps as they are.\n";

const tool_option info_options[] = {{}};

const char info_notes[] =
    "Exit status: 0 when every file was read whole, 1 when any file was\n"
    "damaged, empty, could not be read or did not fit in the 16000000 moves and\n"
    "160000000 comment bytes a library holds at most, or there was not enough\n"
    "memory to count its positions (the line of distinct positions is left\n"
    "out), 2 for a usage error.\n";

// 1 when the file's first record, which the reader takes for the centre
// whatever its square, stands elsewhere. Looked up in the file itself once
// the reader has read it as an ordinary file, so the reader's record loop
// does no work for it.
static int first_off_centre(const char* path) {
    if (last_read.records_read == 0) return 0;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 0;
    int square = std::fgetc(file);
    std::fclose(file);
    return square != EOF && square != CENTRE_POS;
}

// A journal beside the library: what it holds, or why it is not the file's.
static void show_journal(const char* path) {
    journal_found found;
    journal_find(path, &found);
    if (found.state == JOURNAL_CHANGES)
        out_format("  journal: %s (tovrek-lib recover applies them)\n", journal_summary(&found).c_str());
    else if (found.state != JOURNAL_NONE)
        out_format("  journal: %s\n", journal_refusal(&found));
    journal_release(&found);
}

// The file's block on standard output; 1 when it was read whole.
static int show_file(const char* path) {
    if (!tool_load(path)) {
        tool_fail(path, tool_open_error());
        return 0;
    }
    // An empty file gave no move: the centre move standing in for its root
    // is not the file's. The shape comes from the walk that finds the
    // positions, or from a walk of its own when there is no memory for them.
    tree_shape shape = {0, 0, 0};
    if (last_read.added != 0) shape = positions_tree_shape();
    out_format("%s: moves %lu, comments %lu, marks %lu, longest line %lu, most replies %lu\n", tool_shown(path).c_str(),
               static_cast<unsigned long>(last_read.added), static_cast<unsigned long>(last_read.comments_stored),
               static_cast<unsigned long>(last_read.marks_added), static_cast<unsigned long>(shape.longest_line),
               static_cast<unsigned long>(shape.most_replies));
    int counted = out_positions_count(last_read.added != 0);
    out_read_report("  ");
    // Kept as read, as the editor keeps them, but against the rules of the game.
    if (shape.repeated_squares != 0)
        out_format("  %lu moves on a square their line already holds\n", static_cast<unsigned long>(shape.repeated_squares));
    if (first_off_centre(path)) out_text("  first move not on the centre\n");
    show_journal(path);
    const char* problem = tool_read_problem();
    if (problem == nullptr && counted) return 1;
    std::fflush(stdout);
    if (problem != nullptr) tool_fail(path, problem);
    if (!counted) tool_fail(path, "not enough memory to count its positions");
    return 0;
}

int run_info(const tool_args* args) {
    out_open(nullptr, 0);
    int whole = 1;
    for (const char* file : args->inputs) {
        if (!show_file(file)) whole = 0;
    }
    if (!out_close()) return EXIT_FAILED;
    return whole ? EXIT_DONE : EXIT_FAILED;
}
