// tovrek-lib: one program, a command per job. The first argument names the
// command; --help and --version stand for themselves.
#include <cstdio>
#include <cstring>

#include "state/version.h"
#include "tool/tool.h"

// Finds the command named by the first argument and hands it the remaining ones; what the command
// returns becomes the exit status. The table serves both print_help, which lists the synopses in
// this order, and main, which compares the names, so a new row is at once listed and reachable.
static const tool_command commands[] = {
    {"info", run_info, "info FILE...            moves, comments, marks and damage of each file", help_info},
    {"dump", run_dump, "dump FILE               the tree as text, one move a line", help_dump},
    {"merge", run_merge, "merge A.DAT B.DAT... -o OUT.DAT   merge libraries into a new one", help_merge},
    {"render", run_render, "render FILE [--line h8,g9,...] [--scale N] -o OUT.png   the board as a picture", help_render},
    {"export", run_export, "export FILE [-o OUT.sgf]   the library as one SGF game tree", help_export},
    {"import", run_import, "import IN.sgf... -o OUT.DAT   SGF files into one library", help_import},
    {"positions", run_positions, "positions FILE [--fold]  positions reached by more than one line", help_positions},
    {"games", run_games, "games GAME... -o OUT.DAT [--moves N]   game records into a library", help_games},
};

static void print_help() {
    std::printf("Usage: %s COMMAND [ARGUMENTS]\n"
                "The opening library files of TOVREK from the command line.\n\nCommands:\n",
                tool_name);
    for (const tool_command& c : commands) std::printf("  %s\n", c.synopsis);
    std::printf("\n  %s COMMAND --help   shows the command's own help\n"
                "  %s --version        shows the version\n",
                tool_name, tool_name);
}

int main(int argc, char** argv) {
    // Has to come first, since argv[1] is read as a word right after it.
    if (argc < 2) {
        std::fprintf(stderr, "%s: no command given\nTry '%s --help'.\n", tool_name, tool_name);
        return EXIT_USAGE;
    }
    const char* word = argv[1];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
        print_help();
        return EXIT_DONE;
    }
    if (std::strcmp(word, "--version") == 0) {
        std::printf("%s %s\n%s\n", tool_name, tool_version, version_line);
        return EXIT_DONE;
    }
    for (const tool_command& c : commands) {
        // The command sees its own name as argv[0]: "tovrek-lib info A.DAT" arrives here with argc
        // 3, and run_info gets argc 2 with "info" and "A.DAT". Names must match whole, so "inf"
        // falls through to the unknown command message.
        if (std::strcmp(word, c.name) == 0) return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "%s: unknown command '%s'\nTry '%s --help'.\n", tool_name, word, tool_name);
    return EXIT_USAGE;
}
