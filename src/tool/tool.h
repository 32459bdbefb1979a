// tovrek-lib, the library files from the command line. Each command is one
// function of its own file; they share the conventions below. The tool links
// the library, comments, files and screen subsystems (never the editor's
// loops), so what it reads, writes and merges goes through the editor's own
// reader, writer and merge, in the editor's fixed arenas.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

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
int run_positions(int argc, char** argv);

extern const char help_info[];
extern const char help_dump[];
extern const char help_merge[];
extern const char help_render[];
extern const char help_export[];
extern const char help_import[];
extern const char help_games[];
extern const char help_positions[];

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
// One option a command takes: with value set, the next argument is its value;
// with flag set, the option alone sets *flag to 1. Lists end with {}.
struct tool_option {
    const char* name;      // "-o", "--force", "--line"
    const char** value;
    int* flag;
};
constexpr int TOOL_GO_ON = -1;
// The command's arguments: --help prints help and gives EXIT_DONE; an option
// of the list is taken; any other option, a missing value, or a second file
// where one_only is given (its text the problem) is a usage error,
// EXIT_USAGE. Everything else goes to files, and so does every argument after
// "--", one named "--force" or "-o" too. TOOL_GO_ON when the command is to
// run.
int tool_parse_args(const char* command, const char* help, int argc, char** argv, const tool_option* options,
                    std::vector<const char*>* files, const char* one_only);

// ---------------------------------------------------------------------------
// The library in the editor's arenas (tool.cpp)

// A fresh pool, then the file read as the editor loads its library. 1 when
// the file was opened; the reader's report, last_read, tells the rest.
// A file that gave no root (an empty one) opens as the editor opens it, as a
// library holding only the centre move (added stays 0).
int tool_load(const char* path);
// A fresh pool holding only the centre move, as the editor's new library.
void tool_new_library();
// The file merged into the open library as Ctrl-A merges a table; 1 when opened.
int tool_merge_file(const char* path);
// Why tool_load or tool_merge_file could not open its file (added).
const char* tool_open_error();
// A table held in memory, in the library file format, merged the same way.
void tool_merge_bytes(const std::uint8_t* data, std::size_t size);
// 1 when path names an existing file and force is 0; reported as tool_fail
// does ("exists; --force replaces it"). Added, for a check before the work.
int tool_refuse_existing(const char* path, int force);
// 1 when output is the same file as one of the inputs (the same device and
// inode, however either is spelt: a second name, a link, /dev/stdout), which
// is then reported as tool_fail does; --force changes nothing.
int tool_refuse_input_as_output(const char* output, const std::vector<const char*>& inputs);
// The whole open library written to path through the editor's atomic, synced
// save, never over an existing file unless force. 1 written; else the reason
// is reported as tool_fail does and the result is 0.
int tool_write_library(const char* path, int force);
// The line info shows for the positions of the open library (positions.cpp):
// how many differ, turned and mirrored forms counted once, and as played;
// both 0 when the library has no moves of its file (has_moves 0).
void out_positions_count(int has_moves);
// The comment of node in UTF-8, the six national letters as themselves,
// terminated; returns its length in bytes (0: no comment).
int comment_utf8(std::uint32_t node, char* out, int size);

// ---------------------------------------------------------------------------
// A command's text or picture output (tool.cpp): a file written through the
// same atomic, synced save (never over an existing file unless force), or
// standard output when path is null. Streams byte by byte; nothing is held.

int out_open(const char* path, int force);      // 1 opened, else reported and 0
void out_bytes(const void* data, std::size_t size);
void out_text(const char* text);
int out_close();                                 // 1 when everything is written

// ---------------------------------------------------------------------------
// Added beside the helpers above (tool.cpp)

// printf-style text through out_bytes.
void out_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The open library's file stream is the editor's one lf stream: out_open a
// file only after the reading is done, and read nothing while it is open.

// What the editor shows on its message rows after that read, one line each,
// written through out_text with prefix in front of every line: "Read %d
// moves" or "Added %d of %d moves", the file's date and time, the space
// shortages or the numbers of comments and marks, and "DAMAGED FILE: ..."
// when the reader met damage.
void out_read_report(const char* prefix);
// Why the last read was not whole, in a few words ("damaged: cut off", "did
// not fit: 12 moves skipped", "empty: no moves"), or null when it was.
const char* tool_read_problem();

// Every node of the open library in the order the editor writes it (the
// root first, then pre-order in reply order), with its depth (the root is 1).
// While visit runs, move_path[1..depth] is the line to the node; afterwards
// the line is the root alone.
void tool_walk(void (*visit)(std::uint32_t node, int depth));

