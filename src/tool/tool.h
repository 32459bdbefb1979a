// tovrek-lib, the library files from the command line. Each command is one
// function of its own file; they share the conventions below. The tool links
// the library, comments, files and screen subsystems (never the editor's
// loops), so what it reads, writes and merges goes through the editor's own
// reader, writer and merge, in the editor's arenas, which grow with the work.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Conventions

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

extern const char tool_name[];     // "tovrek-lib"
extern const char tool_version[];  // the package version

// "tovrek-lib: FILE: reason" on standard error; returns EXIT_FAILED.
int tool_fail(const char* file, const char* reason);
// Outside text (a file name, a word from the command line or from a file) as
// the tool's messages show it: its control bytes escaped, \033 for ESC.
std::string tool_shown(const char* text);
// "tovrek-lib: CMD: problem" and a one-line hint on standard error; EXIT_USAGE.
int tool_usage(const char* command, const char* problem);

// ---------------------------------------------------------------------------
// A command's options (options.cpp). Each option of a command's table says
// what it takes and how it is shown in the command's --help; the parser
// reads the arguments with the table and checks the values before the
// command runs. A table ends with {}.

enum tool_option_kind {
    OPT_END,     // the end of a table
    OPT_FLAG,     // alone: *number becomes 1
    OPT_TEXT,     // with a value: *text, refused when check names a problem
    OPT_NUMBER,   // with a whole number from low to high: *number
    OPT_OUTPUT,   // -o: the file the command writes (tool_args.output)
    OPT_INTO,     // an existing library the command writes in place (tool_args.into)
    OPT_FORCE,    // --force: an existing output may be replaced (tool_args.force)
};

struct tool_option {
    tool_option_kind kind;
    const char* name;         // "-o", "--force", "--line"
    const char* value_name;   // "OUT.DAT", "N"; null when it takes no value
    const char* help;         // one line of the command's --help, wrapped there
    int* number;              // OPT_FLAG, OPT_NUMBER
    const char** text;        // OPT_TEXT
    const char* text_default; // OPT_TEXT: the value when not given, checked all the same
    int number_default;       // OPT_NUMBER: the value when not given
    int low, high;            // OPT_NUMBER: the range; "--N takes A NUMBER from low to high"
    const char* number_noun;  // OPT_NUMBER: how the problem names it ("a whole number")
    // OPT_TEXT: the problem with a value as the usage error says it, or null.
    const char* (*check)(const char* value);
};

constexpr tool_option tool_flag(const char* name, int* flag, const char* help) {
    return {OPT_FLAG, name, nullptr, help, flag, nullptr, nullptr, 0, 0, 0, nullptr, nullptr};
}
constexpr tool_option tool_text(const char* name, const char* value_name, const char** text, const char* text_default,
                                const char* (*check)(const char*), const char* help) {
    return {OPT_TEXT, name, value_name, help, nullptr, text, text_default, 0, 0, 0, nullptr, check};
}
// The help line is followed by the range ("; N from 1 to 16").
constexpr tool_option tool_number(const char* name, const char* value_name, int* number, int number_default, int low,
                                  int high, const char* number_noun, const char* help) {
    return {OPT_NUMBER, name, value_name, help, number, nullptr, nullptr, number_default, low, high, number_noun,
            nullptr};
}
constexpr tool_option tool_output(const char* value_name, const char* help) {
    return {OPT_OUTPUT, "-o", value_name, help, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr};
}
constexpr tool_option tool_into(const char* name, const char* value_name, const char* help) {
    return {OPT_INTO, name, value_name, help, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr};
}
constexpr tool_option tool_force(const char* help) {
    return {OPT_FORCE, "--force", nullptr, help, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr};
}

// ---------------------------------------------------------------------------
// The commands (the table in commands.cpp). A command's run function gets
// its arguments already checked, as its row's checks say, and returns the
// exit status: 0 all done, 1 a file failed or something was left out, 2 a
// usage error.

// The checks the parser makes for a command after reading its arguments, in
// this order: the values of its options (with TOOL_VALUES_LAST, after the
// outputs); an input given ("no file given"); an output named when one is
// required; the output none of the inputs, however either is spelt; an
// existing output replaced only with --force. A second input where one is
// taken is refused as it is met ("one file at a time").
enum : unsigned {
    TOOL_ONE_INPUT = 1u << 0,          // exactly one input file
    TOOL_INPUTS = 1u << 1,             // one input file or more
    TOOL_WRITES = 1u << 2,             // writes -o OUT (standard output without it)
    TOOL_WRITES_REQUIRED = 1u << 3,    // writes an output that must be named (-o, or OPT_INTO)
    TOOL_OUTPUT_NOT_INPUT = 1u << 4,   // the output may not be one of the inputs
    TOOL_FORCE = 1u << 5,              // an existing -o file is replaced only with --force
    TOOL_VALUES_LAST = 1u << 6,        // option values checked after the inputs and outputs
};

// What a command runs with.
struct tool_args {
    std::vector<const char*> inputs;
    const char* output;   // -o OUT, or null
    const char* into;     // OPT_INTO's library, or null
    int force;            // --force given
};

struct tool_command {
    const char* name;
    const char* summary;           // a few words for the tool's --help
    const char* inputs;            // the inputs in the usage line: "FILE", "A.DAT B.DAT..."
    const char* input_noun;        // "file": "no file given", "one file at a time"
    unsigned checks;               // TOOL_ONE_INPUT | TOOL_WRITES | ...
    const tool_option* options;
    const char* about;             // the --help before the options
    const char* notes;             // the --help after them (the exit status)
    int (*run)(const tool_args* args);
};

extern const tool_command tool_commands[];
extern const int tool_command_count;
// The row of the command named name, or null.
const tool_command* tool_find_command(const char* name);

// The command's arguments (argv[0] is the command's name) read and checked:
// --help or -h prints the command's help and gives EXIT_DONE; an option of
// the table is taken (its value the next argument); any other option, a
// missing or refused value, or a failed check of the row is a usage error,
// EXIT_USAGE, or a refused output, EXIT_FAILED. Every other argument is an
// input, and so is every argument after "--", one named "--force" or "-o"
// too. TOOL_GO_ON when the command is to run.
constexpr int TOOL_GO_ON = -1;
int tool_parse_args(const tool_command* command, int argc, char** argv, tool_args* args);
// The command named by argv[0] parsed and run; its exit status.
int tool_run_command(int argc, char** argv);
// The usage line ("Usage: tovrek-lib dump FILE [-o OUT.txt] [--force]",
// wrapped) and the whole --help of a command, on standard output.
void tool_print_help(const tool_command* command);
// The command's inputs and outputs in a few words, the tool's --help list:
// "merge A.DAT B.DAT... -o OUT.DAT".
std::string tool_synopsis(const tool_command* command);

int run_info(const tool_args* args);
int run_dump(const tool_args* args);
int run_merge(const tool_args* args);
int run_render(const tool_args* args);
int run_export(const tool_args* args);
int run_import(const tool_args* args);
int run_games(const tool_args* args);
int run_positions(const tool_args* args);
int run_tree(const tool_args* args);
int run_judge(const tool_args* args);
int run_vcf(const tool_args* args);
int run_recover(const tool_args* args);
int run_analyse(const tool_args* args);

// Each command's options and the parts of its help around them.
extern const tool_option info_options[], dump_options[], merge_options[], render_options[], export_options[],
    import_options[], games_options[], positions_options[], tree_options[], judge_options[], vcf_options[],
    recover_options[], analyse_options[];
extern const char info_about[], dump_about[], merge_about[], render_about[], export_about[], import_about[],
    games_about[], positions_about[], tree_about[], judge_about[], vcf_about[], recover_about[], analyse_about[];
extern const char info_notes[], dump_notes[], merge_notes[], render_notes[], export_notes[], import_notes[],
    games_notes[], positions_notes[], tree_notes[], judge_notes[], vcf_notes[], recover_notes[], analyse_notes[];

// A library's journal (recover.cpp): why it is not applied, in a few words
// (null when it holds changes that belong), and what it holds.
struct journal_found;
const char* journal_refusal(const journal_found* found);
// The library whose journal recover applied: writing it with its changes
// warns of no journal (tool.cpp).
extern const char* tool_journal_applied;
std::string journal_summary(const journal_found* found);

// The tool's own state made ready for a command: the files seen before are
// forgotten, and an output may be a FIFO or a terminal (tool.cpp).
void tool_begin_command();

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
// both 0 when the library has no moves of its file (has_moves 0). Returns 0,
// having printed nothing, when the memory to count them could not be had.
int out_positions_count(int has_moves);
// The comment of node in UTF-8, the six national letters as themselves,
// terminated; returns its length in bytes (0: no comment).
int comment_utf8(std::uint32_t node, char* out, int size);
// comment_buf as it is during a read (stored form, end mark) in UTF-8;
// comment_buf itself is left as it was.
std::string stored_comment_utf8();

// ---------------------------------------------------------------------------
// A command's text or picture output (tool.cpp): a file written through the
// same atomic, synced save (never over an existing file unless force), or
// standard output when path is null. Each span goes to the file's stream
// (or stdio) whole; until out_hold, nothing is held beyond their own buffers,
// so standard output and the messages on standard error still come in the
// order written.

int out_open(const char* path, int force);      // 1 opened, else reported and 0
void out_bytes(const void* data, std::size_t size);
void out_text(const char* text);
void out_spaces(std::size_t count);             // count spaces
// From here to out_close the text is held back in blocks of a quarter of a
// megabyte before it goes to the file or stdio (not to a terminal, which
// shows each line as it comes): for a command that writes nothing else,
// neither on standard output nor on standard error, while it runs.
void out_hold();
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

// The --line option (line_option.cpp): the check of its text, which leaves
// its moves in tool_line_squares, and the current line made those moves in
// the open library; 0 when a move is not in it, with the reason ("h9 (move 2
// of the line) is not in the library").
extern std::vector<std::uint8_t> tool_line_squares;
const char* tool_check_line(const char* text);
int tool_follow_line(std::string* missing);
// The points of a comma-separated list into out; 0 with *bad the first name
// that is no point of the board.
int tool_points(const char* text, std::vector<std::uint8_t>* out, std::string* bad);
// --as: the check of its value ("black", "white" or "" for either), and
// that value as comments/results.h's RESULT_BLACK, RESULT_WHITE or 0.
const char* tool_check_colour(const char* value);
int tool_colour(const char* value);

// Every node of the open library in the order the editor writes it (the
// root first, then pre-order in reply order), with its depth (the root is 1).
// While visit runs, move_path[1..depth] is the line to the node; afterwards
// the line is the root alone.
void tool_walk(void (*visit)(std::uint32_t node, int depth));

