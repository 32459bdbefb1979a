// The commands on library files as the user meets them: each asks what it
// must, calls the file code with the answers, and shows what it reports.
#pragma once
#include <cstdint>

// A library file read into the open library (a load into a fresh pool, or a
// merge), its name on the message row while it is read and the reader's
// report after. 1 when it was opened.
int read_library_file_shown(const char* name, const char* path);
// The open library's file loaded as the start-up loads it, its name on the
// message row while it is read and the reader's report after.
void load_library_shown();
// After a load that found an unfinished save with a copy of the file before
// it: offers the copy ("Save not finished! Load old?"), and on yes loads it
// in place of the torn file, as a change to save. 1 when it was loaded.
int offer_unfinished_copy();
// The save (Ctrl-S, and yes to "Save data?"): asks first when the file is
// not as the user knows it. 1 when the library was written; 0 when nothing
// was written (it failed, or the user chose not to overwrite the file), and
// modified stays set.
int save_library();
// move_path[1..n] and the tree below written to path, its name on the
// message row while it is written and the writer's report after; the second
// never over an existing file. 1 when the file is on disk.
int write_library_file_shown(std::uint16_t n, const char* name, const char* path);
int write_new_library_file_shown(std::uint16_t n, const char* name, const char* path);
// Ctrl-C and Ctrl-A.
void copy_subtree_command();
void add_table_command();
