// Large blocks straight from the system's mappings. A block of two
// megabytes or more starts on a large page's boundary (the mapping is taken
// a page longer and trimmed), so a system that backs memory with large pages
// of its own accord can back all of it; smaller blocks gain nothing by it
// and come from malloc. The block is not marked for large pages: where the
// system gives large pages only to such marked memory, it also makes a
// marked mapping wait while it frees and gathers a large page, and after a
// pause that wait cost `info` on 10^7 lines 0.40 s, against 0.35 s with
// small pages (0.26 s only when run straight after another).
#include "platform/big_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

static constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;

static int is_big(std::size_t bytes) { return bytes >= LARGE_PAGE; }

static std::size_t whole_pages(std::size_t bytes) { return (bytes + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1); }

void* big_block_take(std::size_t bytes) {
    if (!is_big(bytes)) return std::malloc(bytes != 0 ? bytes : 1);
    std::size_t size = whole_pages(bytes);
    void* mapped = mmap(nullptr, size + LARGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapped);
    std::uintptr_t start = (at + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    if (start != at) munmap(mapped, start - at);
    std::size_t tail = at + size + LARGE_PAGE - (start + size);
    if (tail != 0) munmap(reinterpret_cast<void*>(start + size), tail);
    void* block = reinterpret_cast<void*>(start);
    return block;
}

void big_block_give_back(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    if (!is_big(bytes)) {
        std::free(block);
        return;
    }
    munmap(block, whole_pages(bytes));
}
