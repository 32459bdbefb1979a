// The journal: every change the editor makes to a library, one record a
// key, appended to a file beside the library (platform/journal_file.h) and
// on the disk before the key's result is shown, so that no change the
// screen showed is lost when the process or the machine stops. A save
// empties it. A record says what the change was (a move added at a line of
// squares, a delete, a comment's new text, a mark, the marks cleared, an
// undo, a redo), so replaying it is doing it again through the same
// operations; a merge, or an undo of a step from before the journal began,
// is written as the whole library (the writer's bytes), the one record that
// does not depend on what came before.
//
// The file: a header (magic, the library's path, device, inode and size,
// a checksum of the bytes the journal is based on, when it began, and the
// header's own checksum), then records, each: payload length, sequence
// number, time, payload, and a checksum of all of it. Checksums are 64-bit
// FNV-1a.
#pragma once
#include <cstddef>
#include <cstdint>

#include "undo/history.h"

std::uint64_t journal_checksum(const std::uint8_t* data, std::size_t size);
// A record's time as the user reads it: "2027-01-02 05:10:11", local time.
void journal_time_text(std::int64_t when, char* out, std::size_t size);

// What a library's journal holds, found before the library is loaded.
constexpr int JOURNAL_NONE = 0;           // there is none
constexpr int JOURNAL_CLEAN = 1;          // it holds no change
constexpr int JOURNAL_CHANGES = 2;        // changes the file lacks
constexpr int JOURNAL_OTHER_FILE = 3;     // it names another file
constexpr int JOURNAL_OTHER_VERSION = 4;  // this file, but not the bytes it was based on
constexpr int JOURNAL_DAMAGED = 5;        // it fails its checksums (more than a torn tail)
constexpr int JOURNAL_IN_USE = 6;         // another editor has the library open and writes it
constexpr int JOURNAL_UNREADABLE = 7;     // it could not be read
struct journal_found {
    int state;
    char path[4096];              // the journal's file
    char belongs_to[4096];        // the library its header names
    std::uint32_t records;        // whole records
    std::uint64_t torn_bytes;     // bytes of a record cut off at the end, dropped
    std::int64_t first_time;      // when the first and the last change were made (Unix time)
    std::int64_t last_time;
    std::uint8_t* data;           // the file, held until journal_release
    std::size_t size;
    std::size_t records_start;    // the whole records lie in data[records_start..records_end)
    std::size_t records_end;
    char error[160];
};
// Looks for the journal of the library at path (beside it, then in the
// state directory) and checks it against the file as it is now.
void journal_find(const char* library, journal_found* found);
void journal_release(journal_found* found);
// Replays the records onto the library loaded from its file, each through
// the undo history as the editor made it. The changes applied; `modified`
// is set. Nothing is written to any journal meanwhile.
std::uint32_t journal_replay(journal_found* found);
// Removes the journal found, its changes now saved in the library (the
// companion's recover): 1 when gone.
int journal_remove_found(const journal_found* found);
// Moves the journal aside under a dated name (never deleted): 1 with where.
int journal_set_aside(journal_found* found, char* where, std::size_t size);

// The journal of the library being edited.
constexpr int JOURNAL_OFF = 0;
constexpr int JOURNAL_ON = 1;
// continuing: the journal found holds records that were replayed, and
// grows on from them; otherwise it begins afresh on the file as it is. 1
// when a journal is kept; else the pane says why not.
int journal_begin(const char* library, const journal_found* continuing);
// For the whole run (the editor's --no-journal): no session keeps one.
void journal_switch_off();
int journal_active();
const char* journal_path();
// After each key: what it did, written down before its result is shown.
void journal_step(int kind);
void journal_undo_redo(const undo_report* report);
// The library was saved: the journal begins afresh on the file.
void journal_saved();
// The library is left: its changes were saved or given up, so the journal
// is emptied; with keep (the display went away) it stays as it is.
void journal_end(int keep);
// The changes could not be put anywhere else (the display went away and no
// recovery file could be written): the journal stays when the session ends.
void journal_keep();
