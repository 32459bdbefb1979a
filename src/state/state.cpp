// The one definition of the shared state, and the arenas' memory; see state.h.
#include "state/state.h"

#include <cstdlib>

lib_node* lib_pool = nullptr;
std::uint32_t lib_size = 0;
std::uint32_t lib_top = 0;
std::uint32_t free_head = 0;
std::uint32_t lib_used = 0;
std::uint32_t lib_generation = 0;

std::uint32_t move_path[MAX_LINE + 1];
std::uint16_t move_count = 0;
std::uint32_t the_index = 0;

std::uint16_t cursor_x = 8;
std::uint16_t cursor_y = 8;

std::uint8_t* info_area = nullptr;
std::uint32_t info_size = 0;
std::uint32_t info_next = 1;
std::uint32_t info_holes = 0;
std::uint32_t info_free = 0;
std::uint8_t comment_buf[COMMENT_MAX + 1];
std::uint16_t comment_len = 0;

std::uint32_t pool_nodes_wanted = POOL_NODES_DEFAULT;
std::uint32_t info_bytes_wanted = INFO_BYTES_DEFAULT;

std::uint16_t update_mode = 0;
std::uint16_t modified = 0;
int game_rule = 0;
char pane_note[PANE_NOTE_MAX + 1];

void set_pane_note(const char* text) {
    int n = 0;
    for (; text != nullptr && text[n] != '\0' && n < PANE_NOTE_MAX; ++n) pane_note[n] = text[n];
    pane_note[n] = '\0';
}
std::uint32_t var_node = 0;
std::uint32_t walk_stack[WALK_STACK_SIZE];

// ---------------------------------------------------------------------------
// The arenas' memory

// What is allocated; lib_size and info_size may be smaller after a reset.
// Memory past what the pool and the area have used is never written before
// it is handed out, so an arena grown for a large file costs resident memory
// only for what the file really filled.
static std::uint32_t pool_capacity = 0;
static std::uint32_t info_capacity = 0;

static int reserve_pool(std::uint32_t nodes) {
    if (nodes <= pool_capacity) return 1;
    void* grown = std::realloc(lib_pool, (std::size_t{nodes} + 1) * sizeof(lib_node));
    if (grown == nullptr) return 0;
    lib_pool = static_cast<lib_node*>(grown);
    if (pool_capacity == 0) lib_pool[0] = lib_node{};   // the anchor
    pool_capacity = nodes;
    return 1;
}

static int reserve_info(std::uint32_t bytes) {
    if (bytes <= info_capacity) return 1;
    // Eight bytes of slack behind the last offset for the word-wide scans.
    void* grown = std::realloc(info_area, std::size_t{bytes} + 1 + 8);
    if (grown == nullptr) return 0;
    info_area = static_cast<std::uint8_t*>(grown);
    info_capacity = bytes;
    return 1;
}

int arena_setup(std::uint32_t nodes, std::uint32_t bytes) {
    if (nodes > POOL_NODES_MAX) nodes = POOL_NODES_MAX;
    if (bytes > INFO_BYTES_MAX) bytes = INFO_BYTES_MAX;
    pool_nodes_wanted = nodes;
    info_bytes_wanted = bytes;
    if (!reserve_pool(nodes) || !reserve_info(bytes)) return 0;
    lib_size = nodes;
    info_size = bytes;
    return 1;
}

int arena_grow(std::uint32_t nodes, std::uint32_t bytes) {
    int whole = 1;
    if (nodes > POOL_NODES_MAX) {
        nodes = POOL_NODES_MAX;
        whole = 0;
    }
    if (bytes > INFO_BYTES_MAX) {
        bytes = INFO_BYTES_MAX;
        whole = 0;
    }
    if (nodes > lib_size) {
        if (reserve_pool(nodes)) lib_size = nodes;
        else whole = 0;
    }
    if (bytes > info_size) {
        if (reserve_info(bytes)) {
            info_free += bytes - info_size;
            info_size = bytes;
        } else {
            whole = 0;
        }
    }
    return whole;
}

std::uint32_t arena_doubled(std::uint32_t size, std::uint32_t at_least, std::uint32_t wanted) {
    std::uint64_t grown = std::uint64_t{size} * 2;
    if (grown < std::uint64_t{size} + wanted) grown = std::uint64_t{size} + wanted;
    if (grown < at_least) grown = at_least;
    return grown > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(grown);
}

void arena_leave_room(int pool_grown, int info_grown) {
    std::uint32_t nodes = lib_size;
    std::uint32_t bytes = info_size;
    if (pool_grown && lib_size - lib_used < pool_nodes_wanted) nodes = lib_used + pool_nodes_wanted;
    if (info_grown && info_size + 1 - info_next < info_bytes_wanted) bytes = info_next - 1 + info_bytes_wanted;
    arena_grow(nodes, bytes);
}
