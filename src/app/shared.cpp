/*
 * Defines the state subsystems share, zeroed: Display Mode, nothing modified.
 */
#include "app/shared.h"

std::uint16_t update_mode = 0;
std::uint16_t modified = 0;
std::uint16_t walk_stack[WALK_STACK_SIZE];
