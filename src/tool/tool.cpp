// The conventions every command of the tool shares.
#include "tool/tool.h"

#include <cstdio>
#include <cstring>

const char tool_name[] = "tovrek-lib";
const char tool_version[] = TOVREK_VERSION;

int tool_fail(const char* file, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", tool_name, file, reason);
    return EXIT_FAILED;
}

int tool_usage(const char* command, const char* problem) {
    std::fprintf(stderr, "%s: %s: %s\nTry '%s %s --help'.\n", tool_name, command, problem, tool_name, command);
    return EXIT_USAGE;
}

int tool_help_asked(const char* argument, const char* help) {
    if (std::strcmp(argument, "--help") != 0 && std::strcmp(argument, "-h") != 0) return 0;
    std::fputs(help, stdout);
    return 1;
}
