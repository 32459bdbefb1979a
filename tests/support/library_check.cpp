/*
 * Tests the open library's invariants, offers small builders for libraries made by hand, and runs
 * load and merge checks on arbitrary bytes. library_check starts with the walk from the root,
 * which marks nodes in the shared state table; the free list, comment and count checks read those
 * marks, so their order matters, and the first fault ends the run. The load and merge checks pass
 * bytes through memory streams, call library_check, then compare saved bytes or a snapshot of the
 * nodes. Both replace whatever library was open.
 */
#include "library_check.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "state/state.h"
#include "app/startup.h"
#include "app/tree_commands.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/lib_file.h"
#include "platform/test_backend.h"

namespace {

std::string fault(const std::string& what, int node) {
    return what + " (node " + std::to_string(node) + ")";
}

// What the check knows of each node: 0 unseen, 1 in use, 2 free. Kept from
// check to check and cleared for every one: the fuzz targets run it after
// every input.
std::vector<std::uint8_t> state;
std::vector<std::uint32_t> owner;   // node whose comment holds the offset, 0 = none

// Pre-order over the tree from node 1, marking every node it meets as used.
std::string check_tree(int& reachable) {
    // The root has depth 1; a child is one deeper than its parent, while a sibling keeps the same
    // depth.
    struct item { int node; int depth; };
    static std::vector<item> pending;   // keeps its room from check to check
    pending.assign(1, {1, 1});
    reachable = 0;
    while (!pending.empty()) {
        item it = pending.back();
        pending.pop_back();
        int n = it.node;
        // Child and sibling links are pushed untested and judged here, before n indexes state or
        // lib_pool.
        if (n < 1 || n > static_cast<int>(lib_top)) return fault("link out of range", n);
        // A second arrival means a cycle or a node with two parents. Stopping here also bounds the
        // walk, since each node is accepted once.
        if (state[n] != 0) return fault("node reached twice", n);
        state[n] = 1;
        reachable++;
        if (it.depth > MAX_LINE) return fault("tree deeper than 225", n);
        const lib_node& node = lib_pool[n];
        if (n == 1 ? node.pos != CENTRE_POS : !is_square(node.pos)) return fault("bad square code", n);
        if (n == 1 && node.sibling != 0) return fault("root has a sibling", n);
        if (node.child != 0) pending.push_back({static_cast<int>(node.child), it.depth + 1});
        if (node.sibling != 0) {
            int s = static_cast<int>(node.sibling);
            // Equal squares fail too, so 103 followed by 103 is a fault just as 105 followed by
            // 103 is. An out-of-range s is left for the test at its own pop.
            if (s >= 1 && s <= static_cast<int>(lib_top) && lib_pool[s].pos <= node.pos) return fault("child list not ascending", n);
            pending.push_back({s, it.depth});
        }
    }
    return "";
}

// Nodes given back are chained from free_head; those above lib_top were
// never handed out and are free without a link.
std::string check_free_list(int reachable) {
    if (lib_top > lib_size) return "lib_top above lib_size";
    // With lib_size 100 and lib_top 40, 60 nodes count as free before the chain is followed.
    int free_count = static_cast<int>(lib_size - lib_top);
    // Free nodes are linked through child, so sibling and info must both be 0 on them. The mark 2
    // stops a chain that returns to itself.
    for (int n = static_cast<int>(free_head); n != 0; n = static_cast<int>(lib_pool[n].child)) {
        if (n < 1 || n > static_cast<int>(lib_top)) return fault("free link out of range", n);
        if (state[n] == 1) return fault("node both in use and free", n);
        if (state[n] == 2) return fault("free list loops", n);
        state[n] = 2;
        free_count++;
        if (lib_pool[n].sibling != 0 || lib_pool[n].info != 0) return fault("free node not clean", n);
    }
    int all = static_cast<int>(lib_size);
    // Marks keep a node from being counted twice, so a shortfall is a leak: 35 in use and 64 free
    // out of 100 reports 1.
    if (reachable + free_count != all) return "nodes neither in use nor free: " + std::to_string(all - reachable - free_count);
    if (static_cast<int>(lib_used) != reachable) return "lib_used " + std::to_string(lib_used) + " but " + std::to_string(reachable) + " nodes in use";
    return "";
}

std::string check_comments() {
    // Offset 0 stands for no comment, so the area starts at 1. info_next is the first unused
    // offset: 1 when empty, info_size + 1 when full.
    if (info_next < 1 || info_next > info_size + 1) return "info_next out of range";
    owner.assign(info_next + 1u, 0);
    for (int n = 1; n <= static_cast<int>(lib_top); n++) {
        int start = static_cast<int>(lib_pool[n].info);
        if (start == 0) continue;
        if (state[n] != 1) return fault("comment on a node not in use", n);
        if (start >= static_cast<int>(info_next)) return fault("comment outside the used region", n);
        int p = start;
        // A comment has no stored length; its last byte carries the 0x80 bit. Each byte is claimed
        // in owner on the way, which exposes two comments sharing an offset.
        for (;;) {
            if (p >= static_cast<int>(info_next)) return fault("comment runs past the used region", n);
            if (owner[p] != 0) return fault("comments overlap", n);
            if (info_area[p] == 0) return fault("zero byte inside a comment", n);
            owner[p] = static_cast<std::uint32_t>(n);
            // The length includes the present byte, so a 70th byte passes and a 71st is reported
            // even if it carries the end mark.
            if (p - start + 1 > COMMENT_MAX) return fault("comment longer than 70", n);
            if (info_area[p] & 0x80) break;
            p++;
        }
    }
    // Bytes below info_next that no comment claimed must be zero, and their number must agree with
    // info_holes.
    std::uint32_t holes = 0;
    for (int p = 1; p < static_cast<int>(info_next); p++) {
        if (owner[p] != 0) continue;
        if (info_area[p] != 0) return "stray byte at offset " + std::to_string(p);
        holes++;
    }
    if (holes != info_holes) return "info_holes " + std::to_string(info_holes) + " but " + std::to_string(holes) + " holes";
    return "";
}

// Every node in use counts the moves below it.
std::string check_counts() {
    for (int n = 1; n <= static_cast<int>(lib_top); n++) {
        if (state[n] != 1) continue;
        std::uint32_t below = 0;
        // One level is enough per node, because the children's own counts are tested in their
        // turn. Children with 0 and 2 moves below give (0 + 1) + (2 + 1) = 4. The sibling chains
        // were already proved to end by check_tree.
        for (std::uint32_t c = lib_pool[n].child; c != 0; c = lib_pool[c].sibling) below += lib_pool[c].below + 1;
        if (lib_pool[n].below != below)
            return fault("counts " + std::to_string(lib_pool[n].below) + " moves below, has " + std::to_string(below), n);
    }
    return "";
}

std::string check_line() {
    if (move_count < 1 || move_count > MAX_LINE) return "move_count out of range";
    if (move_path[1] != 1) return "line does not start at the root";
    for (int k = 1; k < move_count; k++) {
        // Looking the next square up among the children must give the very node in the path, not
        // merely one on the same square. The loop stops before move_count because it reads k + 1.
        if (find_child(move_path[k], lib_pool[move_path[k + 1]].pos) != move_path[k + 1])
            return "line broken at move " + std::to_string(k + 1);
    }
    if (the_index != move_path[move_count]) return "the_index is not the end of the line";
    return "";
}

}  // namespace

std::string library_check() {
    if (lib_used == 0) return "library has no root";
    // Nodes are numbered from 1, so lib_size of them need one slot more.
    state.assign(lib_size + 1u, 0);
    int reachable = 0;
    std::string result = check_tree(reachable);
    if (result.empty()) result = check_free_list(reachable);
    if (result.empty()) result = check_comments();
    if (result.empty()) result = check_counts();
    if (result.empty()) result = check_line();
    return result;
}

// The tree is counted afresh, as a read that added it would.
std::uint32_t add_node(std::uint32_t parent, std::uint8_t square) {
    std::uint32_t n = node_alloc();
    if (n == 0) return 0;
    node_init(n, square, 0);
    insert_child(parent, n);
    recount_below();
    return n;
}

std::vector<std::uint8_t> reply_squares(std::uint32_t n) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t c = lib_pool[n].child; c != 0; c = lib_pool[c].sibling) out.push_back(lib_pool[c].pos);
    return out;
}

std::vector<std::uint8_t> line_squares() {
    std::vector<std::uint8_t> out;
    for (int k = 1; k <= move_count; ++k) out.push_back(lib_pool[move_path[k]].pos);
    return out;
}

void stand_at_root() {
    move_count = 1;
    move_path[1] = 1;
    the_index = 1;
}

// Squares already in the tree are followed, so lines with a common start share its nodes. An empty
// list returns the root.
std::uint32_t add_line(std::initializer_list<int> squares) {
    stand_at_root();
    for (int s : squares) add_or_go(static_cast<std::uint8_t>(s));
    return the_index;
}

void set_comment(std::uint32_t node, const std::string& display_text) {
    release_comment(node, 1);
    comment_len = 0;
    // comment_buf is filled from index 1, hence the increment before the store. It is a shared
    // buffer: text loaded into it earlier is overwritten.
    for (char c : display_text) comment_buf[++comment_len] = static_cast<std::uint8_t>(c);
    store_comment(node, 1);
}

void file_bytes::record(int pos, int flags) {
    bytes += static_cast<char>(pos);
    bytes += static_cast<char>(flags);
}

// The text must not be empty, as its last byte takes the end mark. A zero pads odd lengths: "tab"
// takes four bytes, and "deep" also takes four without a pad.
void file_bytes::comment(const std::string& stored_text) {
    std::string run = stored_text;
    run.back() = static_cast<char>(run.back() | 0x80);
    if (run.size() % 2 == 1) run += '\0';
    bytes += run;
}

// ---------------------------------------------------------------------------
// Checks of one fuzz input

void check_screen_up() {
    test_backend_reset();
    start_graphics();
}

namespace {

// save_to_memory passes the size of first_save for either buffer, so the two must stay equally
// large.
std::uint8_t first_save[1 << 20];
std::uint8_t second_save[1 << 20];

// Writes the whole library to memory; 0 when the stream refused it.
std::size_t save_to_memory(std::uint8_t* buffer) {
    stand_at_root();
    lf_file* writing = lf_open_write_memory(buffer, sizeof first_save);
    write_tree(writing, 1);
    if (!lf_commit(writing)) return 0;
    return lf_memory_size(writing);
}

void read_memory(const std::uint8_t* data, std::size_t size) {
    lf_file* reading = lf_open_read_memory(data, size);
    read_library_stream(reading);
}

// Returned as a copy, since the next comment loaded reuses comment_buf.
std::string stored_comment(std::uint32_t node) {
    load_comment(node, 0);
    return std::string(comment_buf + 1, comment_buf + 1 + comment_len);
}

// The index is kept beside the path so that a node replaced by another on the same squares is
// noticed.
struct known_node {
    std::vector<std::uint8_t> path;   // squares below the root
    std::uint32_t index;
    std::uint8_t flags;
    std::string comment;
};

// Every node of the tree with the squares that lead to it.
std::vector<known_node> snapshot() {
    std::vector<known_node> nodes;
    struct item { std::uint32_t node; std::vector<std::uint8_t> path; };
    std::vector<item> pending{{1, {}}};
    while (!pending.empty()) {
        item it = pending.back();
        pending.pop_back();
        nodes.push_back({it.path, it.node, lib_pool[it.node].flags, stored_comment(it.node)});
        for (std::uint32_t c = lib_pool[it.node].child; c != 0; c = lib_pool[c].sibling) {
            std::vector<std::uint8_t> path = it.path;
            path.push_back(lib_pool[c].pos);
            pending.push_back({c, path});
        }
    }
    return nodes;
}

// Eight nodes: the root, 103 with replies 87 and 88, 72 below 87, 105, and 136 with 137. They give
// check_merge comments, a mark and extra flag bits to find unchanged.
void build_fixed_library() {
    fresh_library();
    add_or_go(CENTRE_POS);
    std::uint32_t a = add_line({103, 88});
    set_comment(a, "first answer");
    set_mark(add_line({105}));
    std::uint32_t b = add_line({103, 87, 72});
    set_comment(b, "deep \x84");
    add_line({136, 137});
    lib_pool[add_line({136})].flags |= 0x06;
    set_comment(1, "root");
    // Cleared after building, so that check_merge sees only what the read does to it.
    modified = 0;
}

}  // namespace

std::string check_load(const std::uint8_t* data, std::size_t size) {
    fresh_library();
    read_memory(data, size);
    if (the_index == 0) {   // no root: the start-up load begins a new library
        add_or_go(CENTRE_POS);
        modified = 0;
    }
    std::string fault = library_check();
    if (!fault.empty()) return "after load: " + fault;
    std::uint32_t nodes = lib_used;
    // Saving moves the line to the root, so library_check had to come first to judge the line as
    // the read left it.
    std::size_t first = save_to_memory(first_save);
    if (first == 0) return "save to memory failed";
    fresh_library();
    read_memory(first_save, first);
    if (last_read.read_damage != 0) return "own file reported damaged";
    // In an empty library each record of a sound file adds a node; a lower count means records
    // were dropped or fell together.
    if (last_read.added != last_read.records_read || lib_used != nodes) return "own file not read whole";
    fault = library_check();
    if (!fault.empty()) return "after reload: " + fault;
    std::size_t second = save_to_memory(second_save);
    // The two saves are compared with each other, not with the input, which may be damaged or
    // ordered differently. A failed second save gives 0 and is caught here as well.
    if (second != first || std::memcmp(first_save, second_save, first) != 0) return "second save differs";
    return "";
}

std::string check_merge(const std::uint8_t* data, std::size_t size) {
    build_fixed_library();
    std::vector<known_node> before = snapshot();
    std::uint32_t used = lib_used;
    stand_at_root();
    read_memory(data, size);
    std::string fault = library_check();
    if (!fault.empty()) return "after merge: " + fault;
    for (const known_node& k : before) {
        std::uint32_t n = 1;
        // The root's path is empty, so n stays 1 for it.
        for (std::uint8_t s : k.path) n = find_child(n, s);
        if (n != k.index) return "existing node moved or lost";
        if (lib_pool[n].flags != k.flags) return "existing node's flags changed";
        if (stored_comment(n) != k.comment) return "existing node's comment changed";
    }
    // Moves the library already had must not count as added; a file holding nothing new leaves
    // both lib_used and modified as they were.
    if (lib_used != used + last_read.added) return "lib_used does not match the moves added";
    if (modified != (last_read.added != 0 ? 1 : 0)) return "modified does not match the moves added";
    return "";
}
