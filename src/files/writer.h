// The library file writer and the save.
#pragma once
#include <cstdint>

#include "files/names.h"

struct lf_file;

// Writes move_path[1..n] and the tree below move_path[n] to a stream open
// for writing; returns the records written.
std::uint32_t write_tree(lf_file* f, std::uint16_t n);
// What a write of a library file came to: the report every write returns.
constexpr std::uint16_t WRITE_DONE = 0;
constexpr std::uint16_t WRITE_OPEN_FAILED = 1;    // the file could not be opened for writing
constexpr std::uint16_t WRITE_FAILED = 2;         // a write or the commit failed: nothing new is on disk
struct write_report {
    std::uint16_t result;        // a WRITE_ code
    std::uint16_t changed;       // the open found another file than the one expected
    std::uint32_t records;       // records written
    char error[160];             // the platform's reason of a failure, "" when it gave none
    // A save that went through deleted this backup first found, "" none.
    char backup_deleted[NAME_SIZE];
};
// The report of the last write, which every write below returns by filling it.
extern write_report last_write;

// Writes move_path[1..n] and the tree below move_path[n] to path. Returns 1
// only when the file is really on disk. The file keeps its owner, group and
// mode.
int write_library_file(std::uint16_t n, const char* path);
// The same, but path appears only complete and only where nothing was: an
// existing file is never overwritten (the copy command).
int write_new_library_file(std::uint16_t n, const char* path);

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
// The save, in two steps, so that the user can be asked in between. First
// what the save must ask before it may replace the file: the file as the
// user knows it needs no question. The file's state is taken then, and the
// write expects that very state under the writers' lock, so a change while
// the question stands fails the save instead of being lost.
constexpr int SAVE_ASKS_NOTHING = 0;
constexpr int SAVE_ASKS_CHANGED = 1;      // changed or gone since it was read or saved
constexpr int SAVE_ASKS_UNREADABLE = 2;   // it held bytes the load could not read
constexpr int SAVE_ASKS_PARTLY_READ = 3;  // the load left part of it out
int save_question();
// Then, unless the user said no, the write of the whole library to dat_path
// over the state save_question saw; last_write tells the rest. 1 when the
// library was written (modified is then cleared, and the backup deleted);
// 0 when nothing was written, and modified stays set.
int save_library_file();
