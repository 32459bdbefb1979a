// A program of the user's run as a child over two pipes, its standard input
// and output, a line at a time: the engines the editor and the tool ask.
// The command is split into words as a shell would split plain words and
// quotes ('...', "...", backslash), and run directly (execvp), never through
// a shell, so nothing in it is expanded or run beside it. The child's
// standard error goes where ours goes. Handles are small numbers; at most
// PROC_MAX children run at once.
#pragma once
#include <cstddef>

constexpr int PROC_MAX = 64;

// Starts the command. Its handle, or -1 with proc_error() saying why (no
// such program, not executable, an empty command, too many children).
int proc_start(const char* command);
// Writes text and a newline to the child's input in one write (text may
// hold several lines, 4095 characters at most); 1 when written, 0 when the
// child has gone (its input is closed), did not take it within 2 s or the
// text is too long.
int proc_write_line(int handle, const char* text);
// The next whole line of the child's output into out (without its end of
// line; a '\r' before it is dropped too; a line longer than size - 1, or
// than 8191 characters, is cut and the rest of it skipped; the last bytes
// before the end of the output count as a line), waiting at most wait_ms (0: only what has
// come already). PROC_LINE with a line, PROC_WAITING when none came in time,
// PROC_ENDED when the child closed its output (it ended or crashed) and
// every line before that has been read.
constexpr int PROC_LINE = 1;
constexpr int PROC_WAITING = 0;
constexpr int PROC_ENDED = -1;
int proc_read_line(int handle, char* out, std::size_t size, int wait_ms);
// Ends the child: closes its input, waits up to grace_ms for it to end on
// its own, then kills it (SIGKILL) and reaps it. The handle is free after.
// Its exit status, or -1 when it was killed or ended by a signal.
int proc_stop(int handle, int grace_ms);
const char* proc_error();
// The file name of the command's program (its first word, split as
// proc_start splits it, without its directories) into out; 0 when the
// command has no word.
int proc_program_name(const char* command, char* out, std::size_t size);
