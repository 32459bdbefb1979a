// tovrek-lib, the library files from the command line. Each command is one
// function of its own file; they share the conventions below. The tool links
// the library, comments, files and screen subsystems (never the editor's
// loops), so what it reads, writes and merges goes through the editor's own
// reader, writer and merge, in the editor's fixed arenas.
#pragma once
#include <cstddef>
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

// ---------------------------------------------------------------------------
// The library in the editor's arenas (tool.cpp)

// A fresh pool, then the file read as the editor loads its library. 1 when
// the file was opened; the reader's counters and read_damage tell the rest.
int tool_load(const char* path);
// A fresh pool holding only the centre move, as the editor's new library.
void tool_new_library();
// The file merged into the open library as Ctrl-A merges a table; 1 when opened.
int tool_merge_file(const char* path);
// A table held in memory, in the library file format, merged the same way.
void tool_merge_bytes(const std::uint8_t* data, std::size_t size);
// The whole open library written to path through the editor's atomic, synced
// save, never over an existing file unless force. 1 written; else the reason
// is reported as tool_fail does and the result is 0.
int tool_write_library(const char* path, int force);
// The comment of node in UTF-8, the six national letters as themselves,
// terminated; returns its length in bytes (0: no comment).
int comment_utf8(std::uint16_t node, char* out, int size);

// ---------------------------------------------------------------------------
// A command's text or picture output (tool.cpp): a file written through the
// same atomic, synced save (never over an existing file unless force), or
// standard output when path is null. Streams byte by byte; nothing is held.

int out_open(const char* path, int force);      // 1 opened, else reported and 0
void out_bytes(const void* data, std::size_t size);
void out_text(const char* text);
int out_close();                                 // 1 when everything is written
