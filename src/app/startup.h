// Program entry, start-up dialogue and the loop over libraries.
#pragma once
#include <cstdint>

extern std::int16_t graph_driver;     // 0: detect
extern std::int16_t graph_mode;       // filled in by the graphics start-up


int tovrek_main();                    // banner, then libraries until quit; exit status
void show_banner();
void list_library_files();
void start_graphics();                // does not return on failure
void open_library();                  // graphics on, reset, load or create, grid, version line
std::uint16_t library_pass();         // one library; returns restart
