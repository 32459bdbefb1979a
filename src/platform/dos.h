// Directory and file services of the host, in the form the start-up dialogue
// and the save expect. Paths use '/'. Called by src/app and src/files.
#pragma once
#include <cstddef>
#include <cstdint>

// Absolute current directory, no trailing '/' (just "/" at the root).
// Returns 1, or 0 when it cannot be read.
int dos_current_dir(char* buffer, std::size_t size);

// Directory search for library files: pattern is a directory path, '/', then
// "*.DAT". Yields regular, non-hidden files named 1..8 of A-Z 0-9 and ".DAT",
// in the order the directory gives them. name receives e.g. "ABC.DAT".
// Return 1 while a name was found, else 0.
int dos_find_first(const char* pattern, char* name, std::size_t size);
int dos_find_next(char* name, std::size_t size);

int dos_file_exists(const char* path);   // 1 for a regular non-hidden file
int dos_delete_file(const char* path);   // 1 when deleted, else 0
