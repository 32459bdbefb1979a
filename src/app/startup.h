// Program entry, start-up dialogue and the loop over libraries.
#pragma once
#include <cstdint>

constexpr int NAME_SIZE = 100;

extern char dir_pattern[NAME_SIZE];   // listed directory, '/', "*.DAT"
extern char file_name[NAME_SIZE];     // typed name, rewritten to NAME.DAT
extern char dat_path[NAME_SIZE];      // full path of the open library file
extern char bak_path[NAME_SIZE];      // the same with .BAK
extern std::int16_t graph_driver;     // 0: detect
extern std::int16_t graph_mode;       // filled in by the graphics start-up

extern const char version_line[];     // "QZ-TOVREK 1997-02-23"

int tovrek_main();                    // banner, then libraries until quit; exit status
void show_banner();
void list_library_files();
int make_file_names(char* name, char* dat, char* bak);   // 1 valid, 0 invalid
int file_exists(const char* path);
void start_graphics();                // does not return on failure
void open_library();                  // graphics on, reset, load or create, grid, version line
std::uint16_t library_pass();         // one library; returns restart
