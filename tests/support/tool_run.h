// Runs a command of tovrek-lib in the test process, as the program's main
// would, and keeps what it printed; fixtures of the tool's tests.
#pragma once
#include <string>
#include <vector>

struct tool_result {
    int status;
    std::string out;   // standard output
    std::string err;   // standard error
};

// args[0] is the command's name ("info", "dump", ...).
tool_result run_tool(const std::vector<std::string>& args);

// Copies tests/tool/NAME into the current directory with the last-write time
// 2021-03-04 05:06:08 local time, which the reports show as the file's date.
void copy_fixture(const char* name);
constexpr char fixture_date[] = "2021-03-04 05:06:08";
// Gives the file in the current directory that same last-write time.
void set_fixture_date(const char* path);
// Writes the bytes to a file in the current directory with that same time.
void write_dated(const char* path, const std::string& bytes);
// The bytes of a file in the current directory as text.
std::string file_text(const char* path);
// A library file with more moves than the pool holds at first: the root and
// 40 replies, each followed by a line of 200 moves, 8041 in all.
std::string too_many_moves();
