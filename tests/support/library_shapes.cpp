#include "library_shapes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "state/state.h"
#include "app/tree_commands.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "library_check.h"

namespace {

struct xorshift {
    std::uint32_t s;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

std::vector<std::uint32_t> parent_of;
std::vector<int> depth_of;

// Linked as add_node links, without counting: build_shape counts the whole
// tree once at the end. A reply known to go last among parent's (`last`,
// the present last reply, on a lower square) is linked behind it at once.
std::uint32_t add_reply(std::uint32_t parent, std::uint8_t square, std::uint32_t last = 0) {
    std::uint32_t n = node_alloc();
    if (n == 0) return 0;
    node_init(n, square, 0);
    if (last != 0) lib_pool[last].sibling = n;
    else insert_child(parent, n);
    parent_of[n] = parent;
    depth_of[n] = depth_of[parent] + 1;
    return n;
}

std::uint32_t add_root() {
    std::uint32_t root = node_alloc();
    node_init(root, CENTRE_POS, 0);
    parent_of[root] = 0;
    depth_of[root] = 1;
    return root;
}

// Points taken on the line to n and by n's replies.
std::vector<bool> taken_at(std::uint32_t n) {
    std::vector<bool> taken(256, false);
    for (std::uint32_t k = n; k != 0; k = parent_of[k]) taken[lib_pool[k].pos] = true;
    for (std::uint32_t c = lib_pool[n].child; c != 0; c = lib_pool[c].sibling) taken[lib_pool[c].pos] = true;
    return taken;
}

std::vector<std::uint8_t> all_points() {
    std::vector<std::uint8_t> points;
    for (int row = 1; row <= BOARD_LINES; ++row)
        for (int column = 1; column <= BOARD_LINES; ++column) points.push_back(square_at(column, row));
    return points;
}

// A point not taken; 0 if none.
std::uint8_t pick_free(const std::vector<bool>& taken, xorshift& rng) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        int square = 1 + rng.below(15) + 16 * rng.below(15);
        if (!taken[square]) return static_cast<std::uint8_t>(square);
    }
    for (std::uint8_t square : all_points())
        if (!taken[square]) return square;
    return 0;
}

// The root has a single reply; below it, lines of 1..30 moves grow from nodes
// picked at random: a deep, branching tree with few replies per position and
// no point twice on any line.
void grow_random(int nodes, xorshift& rng) {
    add_root();
    if (nodes > 1) add_reply(1, 119);
    while (static_cast<int>(lib_used) < nodes) {
        std::uint32_t from = static_cast<std::uint32_t>(2 + rng.below(lib_used - 1));
        if (depth_of[from] > 150) continue;
        int length = 1 + rng.below(30);
        // The points of the line are looked up once for the whole new line:
        // below the first new move only the line itself is taken.
        std::vector<bool> taken = taken_at(from);
        for (int k = 0; k < length && static_cast<int>(lib_used) < nodes && from != 0; ++k) {
            std::uint8_t square = pick_free(taken, rng);
            if (square == 0) break;
            if (k == 0)
                for (std::uint32_t c = lib_pool[from].child; c != 0; c = lib_pool[c].sibling) taken[lib_pool[c].pos] = false;
            taken[square] = true;
            from = add_reply(from, square);
        }
    }
}

// Every empty point answered at one position per level; the line goes on
// through a reply picked at random. Once the board is full, the next such
// line starts at a node picked at random (one with room for replies).
void grow_wide(int nodes, xorshift& rng) {
    std::uint32_t spine = add_root();
    while (static_cast<int>(lib_used) < nodes) {
        std::vector<bool> taken = taken_at(spine);
        std::vector<std::uint32_t> replies;
        // In ascending order: behind the last new reply, unless the spine
        // had replies of its own.
        bool fresh = lib_pool[spine].child == 0;
        for (std::uint8_t square : all_points()) {
            if (static_cast<int>(lib_used) >= nodes) break;
            if (taken[square]) continue;
            replies.push_back(add_reply(spine, square, fresh && !replies.empty() ? replies.back() : 0));
        }
        if (replies.empty()) {
            spine = static_cast<std::uint32_t>(1 + rng.below(static_cast<int>(lib_used)));
            continue;
        }
        spine = replies[static_cast<std::size_t>(rng.below(static_cast<int>(replies.size())))];
    }
}

// The points not on the line to n nor among n's replies, shuffled.
std::vector<std::uint8_t> shuffled_free_points(std::uint32_t n, xorshift& rng) {
    std::vector<bool> taken = taken_at(n);
    std::vector<std::uint8_t> order;
    for (std::uint8_t square : all_points())
        if (!taken[square]) order.push_back(square);
    for (std::size_t k = order.size(); k > 1; --k)
        std::swap(order[k - 1], order[static_cast<std::size_t>(rng.below(static_cast<int>(k)))]);
    return order;
}

// Lines that fill the board: each a shuffled order of the 224 points beside
// the centre, the n-th starting on its own point. Once every point has its
// line, further lines branch from nodes picked at random and fill the board
// from there.
void grow_deep(int nodes, xorshift& rng) {
    add_root();
    std::vector<std::uint8_t> points;
    for (std::uint8_t square : all_points())
        if (square != CENTRE_POS) points.push_back(square);
    for (std::size_t line = 0; static_cast<int>(lib_used) < nodes && line < points.size(); ++line) {
        std::vector<std::uint8_t> order = points;
        std::swap(order[0], order[line]);
        for (std::size_t k = order.size() - 1; k > 1; --k)
            std::swap(order[k], order[1 + static_cast<std::size_t>(rng.below(static_cast<int>(k)))]);
        std::uint32_t from = 1;
        for (std::size_t k = 0; k < order.size() && static_cast<int>(lib_used) < nodes; ++k) from = add_reply(from, order[k]);
    }
    while (static_cast<int>(lib_used) < nodes) {
        std::uint32_t from = static_cast<std::uint32_t>(1 + rng.below(static_cast<int>(lib_used)));
        std::vector<std::uint8_t> order = shuffled_free_points(from, rng);
        for (std::size_t k = 0; k < order.size() && static_cast<int>(lib_used) < nodes; ++k) from = add_reply(from, order[k]);
    }
}

std::string comment_text(int length, xorshift& rng) {
    std::string text;
    for (int k = 0; k < length; ++k) text += rng.below(6) == 0 ? ' ' : static_cast<char>('a' + rng.below(16));
    if (text.front() == ' ') text.front() = 'a';
    return text;
}

// 70-character comments on node after node until the area is full.
void fill_full_comments(int nodes, xorshift& rng) {
    for (int n = 1; n <= nodes && info_next + COMMENT_MAX <= info_size + 1; ++n)
        set_comment(static_cast<std::uint32_t>(n), comment_text(COMMENT_MAX, rng));
}

// 20 bytes for every 8 nodes: a full area at 8000 nodes.
void fill_sized_comments(int nodes, xorshift& rng) {
    for (int n = 1, k = 0; n <= nodes; n += 8, ++k)
        set_comment(static_cast<std::uint32_t>(n), comment_text(k % 2 == 0 ? 13 : 27, rng));
}

void set_marks(int nodes) {
    for (int n = 40; n <= nodes; n += 40) set_mark(static_cast<std::uint32_t>(n));
}

}  // namespace

const char* shape_name(int shape) {
    switch (shape) {
    case SHAPE_RANDOM: return "random";
    case SHAPE_WIDE: return "wide";
    case SHAPE_DEEP: return "deep";
    case SHAPE_FULL_COMMENTS: return "full_comments";
    case SHAPE_SIZED_COMMENTS: return "sized_comments";
    case SHAPE_MARKS: return "marks";
    default: return "unknown";
    }
}

std::string build_shape(int shape, int nodes, std::uint32_t seed) {
    xorshift rng{seed == 0 ? 1u : seed};
    fresh_library();
    // Larger shapes than the pool get room as a load of them would, and the
    // comment area as much room per node as the default sizes give.
    std::uint32_t want = static_cast<std::uint32_t>(nodes);
    if (want > lib_size) {
        std::uint64_t bytes = std::uint64_t{want} * INFO_BYTES_DEFAULT / POOL_NODES_DEFAULT;
        arena_grow(want, static_cast<std::uint32_t>(std::max<std::uint64_t>(bytes, info_size)));
    }
    parent_of.assign(lib_size + 1u, 0);
    depth_of.assign(lib_size + 1u, 0);
    the_index = 0;
    move_count = 0;
    switch (shape) {
    case SHAPE_WIDE: grow_wide(nodes, rng); break;
    case SHAPE_DEEP: grow_deep(nodes, rng); break;
    default: grow_random(nodes, rng); break;
    }
    if (shape == SHAPE_FULL_COMMENTS) fill_full_comments(nodes, rng);
    if (shape == SHAPE_SIZED_COMMENTS) fill_sized_comments(nodes, rng);
    if (shape == SHAPE_MARKS) set_marks(nodes);
    recount_below();
    stand_at_root();
    modified = 0;
    if (static_cast<int>(lib_used) != nodes) return std::string(shape_name(shape)) + ": " + std::to_string(lib_used) + " nodes built";
    return library_check();
}

std::vector<std::uint32_t> line_to_busiest() {
    std::vector<std::uint32_t> best;
    int best_replies = -1;
    // Pre-order with the line to each node; a node's replies are pushed last first.
    std::vector<std::vector<std::uint32_t>> pending{{1}};
    while (!pending.empty()) {
        std::vector<std::uint32_t> line = pending.back();
        pending.pop_back();
        std::vector<std::uint32_t> replies;
        for (std::uint32_t c = lib_pool[line.back()].child; c != 0; c = lib_pool[c].sibling) replies.push_back(c);
        if (static_cast<int>(replies.size()) > best_replies) {
            best = line;
            best_replies = static_cast<int>(replies.size());
        }
        for (std::size_t k = replies.size(); k > 0; --k) {
            pending.push_back(line);
            pending.back().push_back(replies[k - 1]);
        }
    }
    return best;
}

namespace {

struct emitter {
    int order;
    xorshift rng;
    std::string bytes;

    std::vector<std::uint32_t> replies(std::uint32_t n) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t c = lib_pool[n].child; c != 0; c = lib_pool[c].sibling) out.push_back(c);
        if (order == ORDER_DESCENDING) std::reverse(out.begin(), out.end());
        if (order == ORDER_SHUFFLED)
            for (std::size_t k = out.size(); k > 1; --k)
                std::swap(out[k - 1], out[static_cast<std::size_t>(rng.below(static_cast<int>(k)))]);
        return out;
    }

    void record(std::uint32_t n, bool more_siblings, bool in_walk) {
        std::uint8_t flags = lib_pool[n].flags & static_cast<std::uint8_t>(~(FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT));
        if (more_siblings) flags |= FLAG_SIBLING;
        if (in_walk && lib_pool[n].child == 0) flags |= FLAG_LEAF;
        if (lib_pool[n].info != 0) flags |= FLAG_COMMENT;
        bytes += static_cast<char>(lib_pool[n].pos);
        bytes += static_cast<char>(flags);
        if (lib_pool[n].info == 0) return;
        load_comment(n, 0);
        bytes.append(reinterpret_cast<const char*>(comment_buf + 1), comment_len);
        if (comment_len % 2 == 1) bytes += '\0';
    }
};

}  // namespace

std::string library_file_in_order(int order, std::uint32_t seed) {
    emitter e{order, xorshift{seed == 0 ? 1u : seed}, ""};
    if (lib_used == 0) return "";
    e.record(1, lib_pool[1].sibling != 0, false);
    // Pre-order; each entry is a node still to write and whether a sibling follows it.
    std::vector<std::pair<std::uint32_t, bool>> pending;
    std::vector<std::uint32_t> first = e.replies(1);
    for (std::size_t k = first.size(); k > 0; --k) pending.push_back({first[k - 1], k < first.size()});
    while (!pending.empty()) {
        auto [n, more] = pending.back();
        pending.pop_back();
        e.record(n, more, true);
        std::vector<std::uint32_t> below = e.replies(n);
        for (std::size_t k = below.size(); k > 0; --k) pending.push_back({below[k - 1], k < below.size()});
    }
    return e.bytes;
}
