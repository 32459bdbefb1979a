// Directory and file services of the host, in the form the start-up dialogue
// and the save expect. Paths use '/'. Called by src/app and src/files.
#pragma once
#include <cstddef>
#include <cstdint>

// Absolute current directory, no trailing '/' (just "/" at the root).
// Returns 1, or 0 when it cannot be read.
int dos_current_dir(char* buffer, std::size_t size);

// Directory search for library files: pattern is a directory path, '/', then
// "*.DAT". Yields regular, non-hidden files named 1..8 letters and digits and
// ".DAT", case ignored, in the order the directory gives them. name receives
// the name in upper case, e.g. "ABC.DAT" for abc.dat.
// Return 1 while a name was found, else 0.
int dos_find_first(const char* pattern, char* name, std::size_t size);
int dos_find_next(char* name, std::size_t size);

// The entry path names, looked up without regard to case: the last component
// of path is rewritten to the real name of an entry equal to it but for case
// (the exact name first, then an ordinary file, then any entry). Returns 1
// when there is one, else 0 with path unchanged.
int dos_real_name(char* path);

int dos_file_exists(const char* path);   // 1 for a regular non-hidden file
int dos_delete_file(const char* path);   // 1 when deleted, else 0

// Recovery files: what the program saved of a library it could not ask
// about (the display went away), so NAME.DAT itself stays as it was: beside
// the library as ".NAME.DAT.recovered-YYYYMMDD-HHMMSS", or, with in_state
// set (the library's folder refused it), in the state directory
// (~/.local/state/tovrek) under "recovered" and the path of the library's
// folder, as "NAME.DAT.recovered-YYYYMMDD-HHMMSS". A name taken already (by
// another editor of the library in the same second) is followed by ".2",
// ".3" and on. dos_recovery_name gives the first free name for path at the
// current local time, the state directory's folders made;
// dos_find_recovery the existing ones of both places, index 0 the newest
// (1 found, else 0). dos_name_taken: 1 when anything is at path.
int dos_recovery_name(const char* path, int in_state, char* name, std::size_t size);
int dos_find_recovery(const char* path, int index, char* name, std::size_t size);
int dos_name_taken(const char* path);
