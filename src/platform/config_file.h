// The user's own settings file of the program: where it lies by the XDG
// rules, and its replacement whole. Reading it is whole_file_read's.
#pragma once
#include <cstddef>

// $XDG_CONFIG_HOME/tovrek/name, or ~/.config/tovrek/name when that variable
// is unset, empty or relative (the rules ignore a relative one). 0 when
// neither gives an absolute folder (no HOME either) or path is too small.
int config_file_path(const char* name, char* path, std::size_t size);

// 1 when something is at path or it cannot be told (a folder that may not
// be searched); 0 when nothing is there, nor the folders it would lie in.
int config_file_present(const char* path);

// Writes text as the whole file at path: its folders made as needed (mode
// 0700), a temporary file beside it written, synced and renamed over it, so
// the file is either the old one or the new one. 1 when done; else 0 with
// the reason in *why, valid until the next call, and no temporary file left.
int config_file_replace(const char* path, const char* text, std::size_t size, const char** why);

// The absolute path of a file with every link resolved (for a file that
// does not exist yet, its folder's, then its name); 0 when it cannot be had.
int real_file_path(const char* path, char* out, std::size_t size);
