// The journal's file: where it lives, and the few operations the journal
// needs, each durable before it returns. The journal's format is the undo
// subsystem's (undo/journal.h); here are only names, bytes and the disk.
#pragma once
#include <cstddef>
#include <cstdint>

// The journal of the library at path: beside it as ".NAME.DAT.journal",
// or, with in_state set (the library's folder refuses it), in the state
// directory (~/.local/state/tovrek) under "journal" and the real path of
// the library's folder, as "NAME.DAT.journal" (its folders made when
// create is set). 1 with the name in out.
int jf_journal_name(const char* library, int in_state, int create, char* out, std::size_t size);
// A free name beside journal for setting it aside: the journal's name and
// "-YYYYMMDD-HHMMSS" (and ".2", ".3" in the same second). 1 with the name.
int jf_aside_name(const char* journal, char* out, std::size_t size);
// Renames from to a name nothing holds (never over a file); 1 when done.
int jf_move(const char* from, const char* to);

// Opens (creating it, mode 0600) the journal for writing and takes its
// lock. The handle, or JF_FAILED (jf_error says why), or JF_IN_USE when
// another process holds the lock: another editor has the library open.
constexpr int JF_FAILED = -1;
constexpr int JF_IN_USE = -2;
int jf_open(const char* path);
// 1 when another process holds the journal's lock (it is being written).
int jf_in_use(const char* path);
// The whole file becomes data, synced (and its folder, so the name stays).
int jf_rewrite(int handle, const std::uint8_t* data, std::size_t size);
// data goes at the end, and is on the disk (fdatasync) before this
// returns 1. On 0 the file is cut back to where it ended, so no part of a
// record stays behind (as far as the disk lets it).
int jf_append(int handle, const std::uint8_t* data, std::size_t size);
void jf_close(int handle);
const char* jf_error();

// Fault injection for tests: the nth jf_append from now fails (1-based) as
// a full disk does, having written half its bytes; 0 disables.
void jf_fail_append(int n);
// Removes the journal (its changes were saved or given up); 1 when gone.
int jf_remove(const char* path);
