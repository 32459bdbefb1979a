// The library file writer and the save command.
#pragma once
#include <cstdint>

struct lf_file;

// Writes move_path[1..n] and the tree below move_path[n] to a stream open
// for writing; returns the records written.
std::uint32_t write_tree(lf_file* f, std::uint16_t n);
// Writes move_path[1..n] and the tree below move_path[n] to path, reporting on
// rows 17 and 18 (the reason of a failure on row 19). Returns 1 only when the
// file is really on disk. The file keeps its owner, group and mode.
int write_library_file(std::uint16_t n, const char* message, const char* path);
// The same, but path appears only complete and only where nothing was: an
// existing file is never overwritten (the copy command).
int write_new_library_file(std::uint16_t n, const char* message, const char* path);
void delete_backup();

// What the save knows of the library's file dat_path: taken before the
// library is read or created, and after every save. A save that finds the
// file changed or gone since asks before it writes.
void remember_library_file();
// The load got nothing from the remembered file: unless it was empty, a save
// asks before the file is replaced.
void note_unread_library_file();
// The load left part of the remembered file out (damage, or past the
// arenas' maximum): a save asks before the file is replaced.
void note_partly_read_library_file();
// The library's own file, in the state before_read gives, was merged whole
// into the open library (Ctrl-A): all it held is in the library, so a save
// over that state loses nothing and asks nothing.
struct lf_identity;
void note_library_file_merged(const lf_identity* before_read);
// The save command: 1 when the library was written; 0 when nothing was
// written (it failed, or the user chose not to overwrite the file), and
// modified stays set.
int save_library();
