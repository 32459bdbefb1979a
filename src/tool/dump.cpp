// tovrek-lib dump: the tree as text, one move a line, in the order the
// editor writes it (each move followed by everything below it, replies in
// ascending square order), indented two spaces a move below the centre.
// A line is the move in the players' notation, "*" right after it when the
// position is marked, and the comment after one space, in UTF-8.
#include <cstddef>
#include <cstdint>

#include "state/geometry.h"
#include "state/state.h"
#include "files/reader.h"
#include "library/pool.h"
#include "tool/tool.h"

const char dump_about[] =
    "Shows the library as text, one move a line, each move followed by all\n"
    "that is known below it and indented two spaces a move:\n"
    "\n"
    "  h8\n"
    "    g9\n"
    "      h10\n"
    "    i9* Win\n"
    "\n"
    "Columns are a to o from the left, rows 1 to 15 from the bottom, the centre\n"
    "is h8. A '*' right after the move marks the position; the comment follows\n"
    "after one space, in UTF-8.\n";

const tool_option dump_options[] = {
    tool_output("OUT.txt", "write to OUT.txt instead of standard output"),
    tool_force("replace OUT.txt when it exists"),
    {},
};

const char dump_notes[] =
    "Exit status: 0 when the file was read whole, 1 when it could not be read,\n"
    "was damaged or empty, or did not fit (what was read is still shown), 2 for\n"
    "a usage error.\n";

// Two spans a line: the indentation from the block of spaces, then the move,
// mark and comment made up in one buffer.
static void dump_move(std::uint32_t node, int depth) {
    out_spaces(2 * static_cast<std::size_t>(depth - 1));
    char line[4 + 2 + COMMENT_MAX * 3 + 2];
    square_name(lib_pool[node].pos, line);
    int length = line[2] == '\0' ? 2 : 3;
    if (is_marked(node)) line[length++] = '*';
    // The comment goes after the space it needs, if it has one.
    int comment = comment_utf8(node, line + length + 1, COMMENT_MAX * 3 + 1);
    if (comment > 0) {
        line[length] = ' ';
        length += 1 + comment;
    }
    line[length++] = '\n';
    out_bytes(line, static_cast<std::size_t>(length));
}

int run_dump(const tool_args* args) {
    const char* file = args->inputs[0];
    if (!tool_load(file)) return tool_fail(file, tool_open_error());
    if (!out_open(args->output, args->force)) return EXIT_FAILED;
    out_hold();
    // An empty file gave no move: the centre move standing in for its root
    // is not the file's.
    if (last_read.added != 0) tool_walk(dump_move);
    if (!out_close()) return EXIT_FAILED;
    const char* problem = tool_read_problem();
    return problem == nullptr ? EXIT_DONE : tool_fail(file, problem);
}
