// The editor's command line: the arenas' sizes and the first library's name.
#pragma once

constexpr int OPTIONS_GO_ON = -1;

// The name given on the command line, answering the first name prompt; null
// when none was given.
extern const char* start_name;

// Reads the arguments; sets the arenas' sizes and start_name. Returns
// OPTIONS_GO_ON, or the exit status when the run ends here (--help and
// --version: 0; a bad option or value: 2 after one line on standard error).
int read_options(int argc, char** argv);
