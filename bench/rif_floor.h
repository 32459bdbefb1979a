// The archive's part of the records floor (rif_floor.cpp): the moves of
// every game of a RenjuNet archive, followed or added by the floor's tree.
#pragma once
#include <cstdint>

// The move on square below parent (0: the first move, the centre); the node.
typedef std::uint32_t (*floor_follow)(std::uint32_t parent, std::uint8_t square);

// 1 when the archive was read whole and well-formed.
int rif_floor_read(const char* path, floor_follow follow_or_add);
