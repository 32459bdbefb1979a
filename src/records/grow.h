// Storage that grows for the game-record readers: a block of elements,
// doubled when full, whose growth fails with 0 rather than ending the program
// when memory runs out.
#pragma once
#include <cstddef>

struct grow_block {
    void* data;
    std::size_t capacity;   // in elements
};

// Room for need elements of size bytes; 0 when memory ran out.
int grow_to(grow_block* b, std::size_t need, std::size_t size);
