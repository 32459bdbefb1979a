// The benchmarks' floors (see floor_library.h). A record is placed,
// followed or linked, its comment copied, and the moves below every node
// counted as the parse leaves it; the arenas grow as the reader grows them,
// so both leave the same sizes behind. The parse stops at the first record
// that is not sound: no damage is reported or read past.
#include "floor_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "comments/store.h"
#include "state/state.h"

namespace {

// ---------------------------------------------------------------------------
// Input: a window of at least one whole record with its comment, refilled
// from the file by read(2) into one buffer.

constexpr std::size_t CHUNK = 64 * 1024;
constexpr std::size_t RECORD_MAX = 2 + COMMENT_MAX + 1;
std::uint8_t buffer[CHUNK + RECORD_MAX];
const std::uint8_t* in = nullptr;
const std::uint8_t* in_end = nullptr;
int in_fd = -1;

// At least `want` bytes ahead, or all that is left.
void fill(std::size_t want) {
    if (static_cast<std::size_t>(in_end - in) >= want || in_fd < 0) return;
    std::size_t kept = static_cast<std::size_t>(in_end - in);
    std::memmove(buffer, in, kept);
    in = buffer;
    in_end = buffer + kept;
    while (static_cast<std::size_t>(in_end - in) < want) {
        ssize_t got = read(in_fd, const_cast<std::uint8_t*>(in_end), CHUNK);
        if (got <= 0) {
            close(in_fd);
            in_fd = -1;
            return;
        }
        in_end += got;
    }
}

// ---------------------------------------------------------------------------
// The arenas

int grown_pool = 0;
int grown_info = 0;

std::uint32_t doubled(std::uint32_t size, std::uint32_t at_least, std::uint32_t wanted) {
    std::uint64_t grown = std::uint64_t{size} * 2;
    if (grown < std::uint64_t{size} + wanted) grown = std::uint64_t{size} + wanted;
    if (grown < at_least) grown = at_least;
    return grown > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(grown);
}

std::uint32_t new_node(std::uint8_t pos, std::uint8_t flags) {
    std::uint32_t n = free_head;
    if (n != 0) {
        free_head = lib_pool[n].child;
    } else {
        if (lib_top == lib_size) {
            if (!arena_grow(doubled(lib_size, 0, pool_nodes_wanted), info_size) && lib_top == lib_size) return 0;
            grown_pool = 1;
        }
        n = ++lib_top;
    }
    lib_pool[n] = lib_node{pos, flags, 0, 0, 0, 0};
    return n;
}

void store(std::uint32_t node, const std::uint8_t* bytes, std::uint32_t len) {
    if (info_next + len > info_size + 1) {
        arena_grow(lib_size, doubled(info_size, info_next + len, info_bytes_wanted));
        grown_info = 1;
    }
    std::memcpy(&info_area[info_next], bytes, len);
    lib_pool[node].info = info_next;
    info_next += len;
}

// ---------------------------------------------------------------------------
// The parse

std::uint32_t path[MAX_LINE + 2];       // the node placed last at each depth
std::uint32_t made_at[MAX_LINE + 2];    // nodes made when it was placed
std::uint16_t pending[WALK_STACK_SIZE];  // depths with a sibling to come

// The reply of parent on pos, made when missing; `last` is the reply placed
// last under parent (0 = none): replies come in ascending order, so the scan
// starts there. *made is set when a node was made.
std::uint32_t follow_or_add(std::uint32_t parent, std::uint32_t last, std::uint8_t pos, std::uint8_t flags, int* made) {
    std::uint32_t before = 0;   // the reply the new one follows, 0 = first
    std::uint32_t cur = last != 0 && lib_pool[last].pos < pos ? last : 0;
    std::uint32_t next = cur != 0 ? lib_pool[cur].sibling : lib_pool[parent].child;
    if (cur != 0) before = cur;
    while (next != 0 && lib_pool[next].pos < pos) {
        before = next;
        next = lib_pool[next].sibling;
    }
    if (next != 0 && lib_pool[next].pos == pos) return next;
    std::uint32_t n = new_node(pos, flags);
    if (n == 0) return 0;
    *made = 1;
    if (before == 0) {
        lib_pool[n].sibling = lib_pool[parent].child;
        lib_pool[parent].child = n;
    } else {
        lib_pool[n].sibling = lib_pool[before].sibling;
        lib_pool[before].sibling = n;
    }
    return n;
}

// The moves made below each node of depths from..to since it was placed.
void close_depths(int from, int to, std::uint32_t made) {
    for (int d = to; d >= from; --d) lib_pool[path[d]].below += made - made_at[d];
}

// Its start pinned to a cache line: the same code placed at another offset
// by changes elsewhere in the program ran up to a sixth faster or slower,
// and moved every ratio against it.
[[gnu::aligned(64)]] std::uint32_t parse(std::uint32_t* added) {
    grown_pool = grown_info = 0;
    std::uint32_t used_before = lib_used;
    std::uint32_t records = 0;
    std::uint32_t made = 0;
    int depth = 0;       // of the record placed last
    int sibling = 0;     // the next record follows path[depth + 1] among its parent's replies
    int top = 0;
    for (;;) {
        fill(RECORD_MAX);
        if (in_end - in < 2) break;
        std::uint8_t pos = in[0];
        std::uint8_t flags = in[1];
        int d = depth + 1;
        // Not a sound record (no square, too deep): the parse ends there.
        if (d > MAX_LINE || (d > 1 && !is_square(pos))) break;
        in += 2;
        ++records;
        int is_new = 0;
        std::uint32_t n;
        if (d == 1) {
            n = used_before != 0 ? 1 : new_node(CENTRE_POS, flags);
            is_new = used_before == 0;
        } else {
            n = follow_or_add(path[d - 1], sibling ? path[d] : 0, pos, flags, &is_new);
        }
        made += is_new;
        path[d] = n;
        made_at[d] = made;
        if (flags & FLAG_COMMENT) {
            std::uint32_t len = 0;
            while (len < COMMENT_MAX && in + len < in_end && !(in[len] & 0x80)) ++len;
            ++len;
            if (is_new) store(n, in, len);
            in += len + (len & 1);
        }
        depth = d;
        sibling = 0;
        if ((flags & (FLAG_SIBLING | FLAG_LEAF)) == (FLAG_SIBLING | FLAG_LEAF)) {
            close_depths(d, d, made);
            depth = d - 1;
            sibling = 1;
            continue;
        }
        if ((flags & FLAG_SIBLING) && top < WALK_STACK_SIZE) pending[top++] = static_cast<std::uint16_t>(d);
        if ((flags & FLAG_LEAF) && top > 0) {
            int back = pending[--top];
            close_depths(back, d, made);
            depth = back - 1;
            sibling = 1;
        }
    }
    close_depths(1, depth, made);
    lib_used += made;
    if (grown_pool && lib_size - lib_used < pool_nodes_wanted) arena_grow(lib_used + pool_nodes_wanted, info_size);
    if (grown_info && info_size + 1 - info_next < info_bytes_wanted) arena_grow(lib_size, info_next - 1 + info_bytes_wanted);
    if (grown_pool || grown_info) recount_info_free();
    *added = made;
    return records;
}

}  // namespace

std::uint32_t floor_read_file(const char* path_name, std::uint32_t* added) {
    in_fd = open(path_name, O_RDONLY | O_CLOEXEC);
    in = in_end = buffer;
    if (in_fd < 0) return 0;
    std::uint32_t records = parse(added);
    if (in_fd >= 0) close(in_fd);
    in_fd = -1;
    return records;
}

std::uint32_t floor_read_memory(const std::uint8_t* data, std::size_t size, std::uint32_t* added) {
    in_fd = -1;
    in = data;
    in_end = data + size;
    return parse(added);
}

// ---------------------------------------------------------------------------
// The serializer

namespace {

std::uint8_t* put_record(std::uint8_t* out, std::uint32_t node, int in_walk) {
    const lib_node& n = lib_pool[node];
    std::uint8_t flags = n.flags & static_cast<std::uint8_t>(~(FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT));
    if (n.sibling != 0) flags |= FLAG_SIBLING;
    if (in_walk && n.child == 0) flags |= FLAG_LEAF;
    if (n.info != 0) flags |= FLAG_COMMENT;
    *out++ = n.pos;
    *out++ = flags;
    if (n.info == 0) return out;
    const std::uint8_t* c = &info_area[n.info];
    std::uint32_t len = 0;
    while (len < COMMENT_MAX && !(c[len] & 0x80)) ++len;
    ++len;
    std::memcpy(out, c, len);
    out += len;
    if (len & 1) *out++ = 0;
    return out;
}

}  // namespace

std::size_t floor_serialize(std::uint8_t* out) {
    std::uint8_t* o = put_record(out, 1, 0);
    std::uint32_t stack[WALK_STACK_SIZE];
    int top = 0;
    std::uint32_t cur = lib_pool[1].child;
    while (cur != 0) {
        o = put_record(o, cur, 1);
        std::uint32_t sib = lib_pool[cur].sibling;
        if (sib != 0) stack[top++] = sib;
        cur = lib_pool[cur].child;
        if (cur == 0 && top > 0) cur = stack[--top];
    }
    return static_cast<std::size_t>(o - out);
}

// ---------------------------------------------------------------------------
// The compaction's floor

std::uint32_t floor_compact(std::uint8_t* area_copy, std::uint32_t hole) {
    std::uint32_t sum = 0;
    for (std::uint32_t n = 1; n <= lib_top; ++n) sum += lib_pool[n].info;
    if (info_next > 1 + hole) std::memmove(area_copy + 1, area_copy + 1 + hole, info_next - 1 - hole);
    return sum;
}
