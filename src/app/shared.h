// State shared by every subsystem.
#pragma once
#include <cstdint>

extern std::uint16_t update_mode;   // 0 Display Mode, 1 Update Mode; switched only by Enter
extern std::uint16_t modified;      // 1 while the library in memory differs from its file

// Scratch stack of every iterative tree walk; one walk uses it at a time.
constexpr int WALK_STACK_SIZE = 451;
extern std::uint16_t walk_stack[WALK_STACK_SIZE];
