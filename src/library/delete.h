// Deleting the current move with everything below it.
#pragma once
#include <cstdint>

void delete_move();
void release_nodes(std::uint32_t n);
