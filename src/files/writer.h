// The library file writer and the save command.
#pragma once
#include <cstdint>

void write_comment_bytes(std::uint16_t node);
void write_record(std::uint16_t node, int in_walk);
std::uint16_t write_tree(std::uint16_t n);
// Writes move_path[1..n] and the tree below move_path[n] to path, reporting on
// rows 17 and 18. Returns 1 only when the file is really on disk.
int write_library_file(std::uint16_t n, const char* message, const char* path);
// The same, but path is created exclusively: an existing file is never
// overwritten (the copy command).
int write_new_library_file(std::uint16_t n, const char* message, const char* path);
void delete_backup();
// 1 when the library was written; 0 when nothing was written, and modified
// stays set.
int save_library();
