// The record of what one change touched: a growing byte buffer of entries,
// kept from one change to the next so that a key costs no allocation.
#include "changes/touched.h"

#include <cstdlib>
#include <cstring>

int touch_recording = 0;
std::uint32_t touch_top = 0;
std::uint32_t touch_free = 0;
std::uint32_t touch_used = 0;
std::uint8_t* touch_log = nullptr;
std::size_t touch_log_size = 0;
int touch_out_of_memory = 0;
static std::size_t touch_log_capacity = 0;

static void put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
static std::uint32_t get32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void node_image_take(std::uint32_t n, std::uint8_t* out) {
    const lib_node& node = lib_pool[n];
    out[0] = node.pos;
    out[1] = node.flags;
    put32(out + 2, node.child);
    put32(out + 6, node.sibling);
    put32(out + 10, node.below);
}

void node_image_read(const std::uint8_t* image, lib_node* out) {
    out->pos = image[0];
    out->flags = image[1];
    out->child = get32(image + 2);
    out->sibling = get32(image + 6);
    out->below = get32(image + 10);
}

void node_image_put(std::uint32_t n, const std::uint8_t* image) { node_image_read(image, &lib_pool[n]); }

void touch_begin() {
    touch_recording = 1;
    touch_top = lib_top;
    touch_free = free_head;
    touch_used = lib_used;
    touch_log_size = 0;
    touch_out_of_memory = 0;
}

void touch_end() { touch_recording = 0; }

// Room for `size` more bytes; nullptr when memory refused (the record is
// then marked incomplete and the step is not kept).
static std::uint8_t* room_for(std::size_t size) {
    if (touch_log_size + size > touch_log_capacity) {
        std::size_t capacity = touch_log_capacity < 4096 ? 4096 : touch_log_capacity * 2;
        while (capacity < touch_log_size + size) capacity *= 2;
        void* grown = std::realloc(touch_log, capacity);
        if (grown == nullptr) {
            touch_out_of_memory = 1;
            return nullptr;
        }
        touch_log = static_cast<std::uint8_t*>(grown);
        touch_log_capacity = capacity;
    }
    std::uint8_t* p = touch_log + touch_log_size;
    touch_log_size += size;
    return p;
}

// Every entry ends with its whole length in two bytes.
static void put_size(std::uint8_t* p, std::size_t size) {
    p[size - 2] = static_cast<std::uint8_t>(size);
    p[size - 1] = static_cast<std::uint8_t>(size >> 8);
}

// Entry: kind, node (4), then the data, then the length.
void touch_node_now(std::uint32_t n) {
    if (n > touch_top || n == 0) return;
    constexpr std::size_t SIZE = 1 + 4 + NODE_IMAGE_SIZE + 2;
    std::uint8_t* p = room_for(SIZE);
    if (p == nullptr) return;
    p[0] = TOUCH_NODE;
    put32(p + 1, n);
    node_image_take(n, p + 5);
    put_size(p, SIZE);
}

void touch_comment_now(std::uint32_t n, const std::uint8_t* text, std::uint32_t len) {
    if (n > touch_top || n == 0) return;
    if (len > COMMENT_MAX) len = COMMENT_MAX;
    std::size_t size = 1 + 4 + 1 + len + 2;
    std::uint8_t* p = room_for(size);
    if (p == nullptr) return;
    p[0] = TOUCH_COMMENT;
    put32(p + 1, n);
    p[5] = static_cast<std::uint8_t>(len);
    if (len != 0) std::memcpy(p + 6, text, len);
    put_size(p, size);
}

// Entry: kind, depth, change (8), the squares of move_path[1..depth], then
// the nodes themselves (4 each): the step packs the squares, and follows
// the nodes to see which of them the change touched more than once.
void touch_line_now(int depth, std::int64_t change) {
    if (depth < 0) depth = 0;
    if (depth > MAX_LINE) depth = MAX_LINE;
    std::size_t size = 1 + 1 + 8 + 5 * static_cast<std::size_t>(depth) + 2;
    std::uint8_t* p = room_for(size);
    if (p == nullptr) return;
    p[0] = TOUCH_LINE;
    p[1] = static_cast<std::uint8_t>(depth);
    std::memcpy(p + 2, &change, 8);
    for (int k = 1; k <= depth; ++k) {
        p[9 + k] = lib_pool[move_path[k]].pos;
        put32(p + 10 + depth + 4 * (k - 1), move_path[k]);
    }
    put_size(p, size);
}

touch_entry touch_entry_at(const std::uint8_t* log, std::size_t at) {
    const std::uint8_t* p = log + at;
    touch_entry e{};
    e.kind = p[0];
    if (e.kind == TOUCH_LINE) {
        e.len = p[1];
        std::memcpy(&e.change, p + 2, 8);
        e.data = p + 10;
        e.nodes = p + 10 + e.len;
        e.size = 10 + 5 * std::size_t{e.len} + 2;
        return e;
    }
    e.node = get32(p + 1);
    if (e.kind == TOUCH_NODE) {
        e.data = p + 5;
        e.size = 1 + 4 + NODE_IMAGE_SIZE + 2;
    } else {
        e.len = p[5];
        e.data = p + 6;
        e.size = 6 + std::size_t{e.len} + 2;
    }
    return e;
}

touch_entry touch_entry_before(const std::uint8_t* log, std::size_t end) {
    std::size_t size = log[end - 2] | std::size_t{log[end - 1]} << 8;
    return touch_entry_at(log, end - size);
}

std::uint32_t touch_line_node(const touch_entry* e, int k) { return get32(e->nodes + 4 * k); }
