// The one definition of the shared state; see state.h.
#include "state/state.h"

lib_node lib_pool[LIB_SIZE + 1];
std::uint16_t free_head = 0;
std::uint16_t lib_used = 0;

std::uint16_t move_path[MAX_LINE + 1];
std::uint16_t move_count = 0;
std::uint16_t the_index = 0;

std::uint16_t cursor_x = 8;
std::uint16_t cursor_y = 8;

std::uint8_t info_area[INFO_SIZE + 1];
std::uint16_t info_next = 1;
std::uint16_t info_holes = 0;
std::uint16_t info_free = INFO_SIZE;
std::uint8_t comment_buf[COMMENT_MAX + 1];
std::uint16_t comment_len = 0;

std::uint16_t update_mode = 0;
std::uint16_t modified = 0;
std::uint16_t var_node = 0;
std::uint16_t walk_stack[WALK_STACK_SIZE];
