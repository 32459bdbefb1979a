// tovrek-lib: one program, a command per job. The first argument names the
// command (the table in commands.cpp); --help and --version stand for
// themselves.
#include <cstdio>
#include <cstring>
#include <string>

#include "state/version.h"
#include "tool/tool.h"

// Where the command list's few words begin; after a longer synopsis they
// begin there on the next line.
constexpr std::size_t SUMMARY_COLUMN = 32;

static void print_help() {
    std::printf("Usage: %s COMMAND [ARGUMENTS]\n"
                "The opening library files of TOVREK from the command line.\n\nCommands:\n",
                tool_name);
    for (int i = 0; i < tool_command_count; ++i) {
        std::string synopsis = "  " + tool_synopsis(&tool_commands[i]);
        if (synopsis.size() + 2 > SUMMARY_COLUMN) {
            std::printf("%s\n", synopsis.c_str());
            synopsis.clear();
        }
        synopsis.resize(SUMMARY_COLUMN, ' ');
        std::printf("%s%s\n", synopsis.c_str(), tool_commands[i].summary);
    }
    std::printf("\n  %s COMMAND --help   shows the command's own help\n"
                "  %s --version        shows the version\n",
                tool_name, tool_name);
}

int main(int argc, char** argv) {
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
    if (tool_find_command(word) != nullptr) return tool_run_command(argc - 1, argv + 1);
    std::fprintf(stderr, "%s: unknown command '%s'\nTry '%s --help'.\n", tool_name, tool_shown(word).c_str(), tool_name);
    return EXIT_USAGE;
}
