// The status rows.
#pragma once
#include <cstdint>

extern std::uint16_t show_index;   // debug rows on; survives library resets

void show_move_row();
void show_var_row(int flag);
void show_space_rows();
void show_comment_row();
void show_debug_rows();
// Every status row as the command loop brings them up to date after a key:
// the file, the move, the Var row, the space, the comment and the debug rows.
void show_status_rows();
