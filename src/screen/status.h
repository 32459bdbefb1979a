// The status rows.
#pragma once
#include <cstdint>

extern std::uint16_t show_index;   // debug rows on; survives library resets

void show_move_row();
void show_var_row(int flag);
void show_space_rows();
void show_comment_row();
void show_debug_rows();
