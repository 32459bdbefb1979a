// The file name rule and the open library's names and paths.
#pragma once

constexpr int NAME_SIZE = 100;

extern char dir_pattern[NAME_SIZE];   // listed directory, '/', "*.DAT"
extern char file_name[NAME_SIZE];     // typed name, rewritten to NAME.DAT
extern char dat_path[NAME_SIZE];      // full path of the open library file
extern char bak_path[NAME_SIZE];      // the same with .BAK

// dir_pattern from the current directory; a directory too long for the
// 100-character paths is addressed relatively, so no path is ever cut short.
void build_dir_pattern();
// 1 valid, 0 invalid. name becomes NAME.DAT; dat and bak name the files of
// that name in the listed directory, found without regard to case.
int make_file_names(char* name, char* dat, char* bak);
int file_exists(const char* path);                       // 1 for an ordinary file
