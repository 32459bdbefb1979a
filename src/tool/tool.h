// tovrek-lib, the library files from the command line. Each command is one
// function of its own file; they share the conventions below. The tool links
// the library, comments, files and screen subsystems (never the editor's
// loops), so what it reads, writes and merges goes through the editor's own
// reader, writer and merge, in the editor's fixed arenas.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------
// The commands: each gets its own arguments (argv[0] is the command's name)
// and returns the exit status: 0 all done, 1 a file failed or something was
// left out, 2 a usage error.

struct tool_command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* synopsis;   // one line, for the tool's --help
    const char* help;       // the command's --help
};

int run_info(int argc, char** argv);
int run_dump(int argc, char** argv);
int run_merge(int argc, char** argv);
int run_render(int argc, char** argv);
int run_export(int argc, char** argv);
int run_import(int argc, char** argv);
int run_games(int argc, char** argv);

extern const char help_info[];
extern const char help_dump[];
extern const char help_merge[];
extern const char help_render[];
extern const char help_export[];
extern const char help_import[];
extern const char help_games[];

// ---------------------------------------------------------------------------
// Conventions

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

extern const char tool_name[];     // "tovrek-lib"
extern const char tool_version[];  // the package version

// "tovrek-lib: FILE: reason" on standard error; returns EXIT_FAILED.
int tool_fail(const char* file, const char* reason);
// "tovrek-lib: CMD: problem" and a one-line hint on standard error; EXIT_USAGE.
int tool_usage(const char* command, const char* problem);
// 1 when argument is "--help" or "-h" (and then the help is printed).
int tool_help_asked(const char* argument, const char* help);
