// Reading a library file into the open library, at start-up or as a merge.
#pragma once
#include <cstdint>

extern std::uint16_t records_read;
extern std::uint16_t added;
extern std::uint16_t skipped_moves;
extern std::uint16_t comments_stored;
extern std::uint16_t skipped_comments;
extern std::uint16_t marks_added;
extern std::uint16_t first_added;

void read_library_file(const char* message, const char* path);
void load_library();
void read_comment_bytes();
void retrace_line(std::uint16_t target);
