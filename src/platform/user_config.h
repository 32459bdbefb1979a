// The user's own folder of what the editor remembers outside the library
// files ($XDG_CONFIG_HOME/tovrek, or ~/.config/tovrek), a library's real
// path to remember it by, and a small file there written whole or not at
// all.
#pragma once
#include <cstddef>

// The path of file name in that folder into out; 0 when there is no such
// folder (neither an absolute XDG_CONFIG_HOME nor HOME) or out is too small.
int config_file_path(const char* name, char* out, std::size_t size);
// The absolute path of a file with every link resolved (for a file that
// does not exist yet, its folder's, then its name); 0 when it cannot be had.
int real_file_path(const char* path, char* out, std::size_t size);
// The bytes as the whole new content of path: the folders made as needed
// (only the user may enter the last), a temporary beside it written and
// synced, then renamed over it. 1 when written.
int config_file_write(const char* path, const char* data, std::size_t size);
