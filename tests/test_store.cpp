// The comment area: the two character forms, appends and rewrites, release,
// owner search and compaction.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "app/comment_edit.h"
#include "app/tree_commands.h"
#include "state/state.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/test_backend.h"
#include "support/library_check.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// Text starts at index 1 of comment_buf, so element i goes to i + 1 and index 0 is left alone.
void set_buf(const bytes& text) {
    comment_len = static_cast<std::uint32_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) comment_buf[i + 1] = text[i];
}

bytes buf() { return bytes(comment_buf + 1, comment_buf + 1 + comment_len); }

// Copies count bytes starting at offset from. Comments begin at offset 1, because an offset of 0
// in a node means that it has no comment.
bytes area(std::uint32_t from, std::uint32_t count) { return bytes(info_area + from, info_area + from + count); }

// A library with the root and nodes 2..9 hanging in a small tree.
class Store : public ::testing::Test {
protected:
    // Nodes are numbered as they are added: 2 and 3 hang under the root, 4 and 5 under 2, 6 under
    // 3, and 7, 8 and 9 form a chain below 4. Tests with a case table call this again before a
    // case, so that offsets and node numbers start over.
    void SetUp() override {
        test_backend_reset();
        fresh_library();
        add_or_go(CENTRE_POS);
        std::uint32_t a = add_node(1, 100);
        std::uint32_t b = add_node(1, 140);
        add_node(a, 10);
        add_node(a, 20);
        add_node(b, 30);
        add_node(4, 40);
        add_node(7, 50);
        add_node(8, 60);
    }
};

TEST_F(Store, FreshAreaAndFirstComment) {
    recount_info_free();
    EXPECT_EQ(info_next, 1);
    EXPECT_EQ(info_holes, 0);
    EXPECT_EQ(info_free, INFO_SIZE);
    set_buf({'h', 'i'});
    EXPECT_EQ(store_comment(5, 1), 1);
    EXPECT_EQ(node_info(5), 1);
    // The two bytes lie at offsets 1 and 2; info_next is the first offset behind the last run.
    EXPECT_EQ(info_next, 3);
    recount_info_free();
    EXPECT_EQ(info_free, INFO_SIZE - 2);
}

// The stored form differs in two ways: six national letters get other codes, and the last byte has
// 0x80 added to mark the end. So 148, 'ö' on screen, becomes 124, and as a last byte 124 + 128 =
// 252.
struct form_case {
    const char* name;
    bytes display;
    bytes stored;
};

TEST_F(Store, DisplayAndStoredFormsRoundTrip) {
    const form_case cases[] = {
        {"plain", {97, 98, 99, 100, 101}, {97, 98, 99, 100, 229}},
        {"A-ring first", {143, 107, 101}, {93, 107, 229}},
        {"ends in o-umlaut", {120, 148}, {120, 252}},
        {"one character", {97}, {225}},
        {"all six letters", {132, 134, 142, 143, 148, 153}, {123, 125, 91, 93, 124, 220}},
        {"percent and other punctuation", {'%', 'd', '#', ' ', '~'}, {'%', 'd', '#', ' ', 254}},
    };
    for (const form_case& c : cases) {
        SetUp();
        set_buf(c.display);
        ASSERT_EQ(store_comment(2, 1), 1) << c.name;
        EXPECT_EQ(buf(), c.stored) << c.name << ": the buffer stays in stored form";
        EXPECT_EQ(area(1, static_cast<std::uint32_t>(c.stored.size())), c.stored) << c.name;
        // The second argument picks the form: 1 converts back to display form and removes the end
        // mark, 0 hands over the bytes as they lie in the area.
        load_comment(2, 1);
        EXPECT_EQ(buf(), c.display) << c.name;
        load_comment(2, 0);
        EXPECT_EQ(buf(), c.stored) << c.name;
        // With 0 nothing is converted and no end mark is added, so the buffer must already be in
        // stored form with its last byte marked.
        set_buf(c.stored);
        ASSERT_EQ(store_comment(3, 0), 1) << c.name << ": a raw store copies the bytes";
        load_comment(3, 1);
        EXPECT_EQ(buf(), c.display) << c.name;
    }
    // A leftover length, so that the check fails if load_comment returns without setting
    // comment_len for a node that has no comment.
    comment_len = 9;
    load_comment(6, 1);
    EXPECT_EQ(comment_len, 0) << "a node without a comment";
}

TEST_F(Store, NationalLettersMapBothWaysAndNothingElse) {
    const std::uint8_t display[] = {132, 134, 142, 143, 148, 153};
    const std::uint8_t stored[] = {123, 125, 91, 93, 124, 92};
    for (int i = 0; i < 6; ++i) {
        std::uint8_t c = display[i];
        to_stored_char(&c);
        EXPECT_EQ(c, stored[i]);
        to_display_char(&c);
        EXPECT_EQ(c, display[i]);
    }
    // Runs through the whole byte range. A value outside the six letters of a direction must come
    // back unchanged; the letters themselves were checked above and are skipped here.
    for (int v = 0; v < 256; ++v) {
        std::uint8_t c = static_cast<std::uint8_t>(v);
        bool is_display = std::memchr(display, v, 6) != nullptr;
        bool is_stored = std::memchr(stored, v, 6) != nullptr;
        std::uint8_t s = c;
        to_stored_char(&s);
        if (!is_display) {
            EXPECT_EQ(s, c) << v;
        }
        std::uint8_t d = c;
        to_display_char(&d);
        if (!is_stored) {
            EXPECT_EQ(d, c) << v;
        }
    }
}

TEST_F(Store, FoldCase) {
    struct fold_row {
        bytes in, out;
    };
    // Besides letters, the rows hold the neighbours of the ASCII ranges: '@' just before 'A', '`'
    // just before 'a' and '{' just after 'z'. 132, 134 and 148 fold to 142, 143 and 153, while 129
    // stays as it is.
    const fold_row cases[] = {
        {{'A', 'b', ' ', 132}, {65, 66, 32, 142}},
        {{134, 148, 153, 142}, {143, 153, 153, 142}},
        {{'a', 'z', '`', '{', '@', 129, '1'}, {'A', 'Z', '`', '{', '@', 129, '1'}},
        {{}, {}},
    };
    for (const fold_row& c : cases) {
        std::vector<char> text(c.in.begin(), c.in.end());
        // fold_case works on a zero-terminated string, so the zero is added here and left out of
        // the comparison. The empty row becomes a string with nothing but the terminator.
        text.push_back(0);
        fold_case(text.data());
        EXPECT_EQ(bytes(text.begin(), text.end() - 1), c.out);
    }
}

TEST_F(Store, AppendMustEndWithinTheArea) {
    struct append_case {
        std::uint32_t start;   // info_next before
        std::uint32_t len;
        int stored;
    };
    // Offset INFO_SIZE is the last usable one, so a run fits while start + len is at most
    // INFO_SIZE + 1. Starting at INFO_SIZE - 9, ten bytes end exactly on INFO_SIZE; one offset
    // later they would end on INFO_SIZE + 1 and are refused.
    const append_case cases[] = {
        {INFO_SIZE - 9, 10, 1},    // last byte on 20000
        {INFO_SIZE - 8, 10, 0},    // one over
        {INFO_SIZE, 1, 1},
        {INFO_SIZE + 1, 1, 0},
        {INFO_SIZE - 69, 70, 1},
    };
    for (const append_case& c : cases) {
        SetUp();
        // Setting info_next by hand makes the area look nearly full without storing thousands of
        // bytes first.
        info_next = c.start;
        bytes text(c.len, 'q');
        set_buf(text);
        // The copy takes in offsets 0 to INFO_SIZE, so a refused store that wrote even one byte
        // would be noticed.
        std::vector<std::uint8_t> before(info_area, info_area + INFO_SIZE + 1);
        EXPECT_EQ(store_comment(2, 1), c.stored) << c.start << "+" << c.len;
        if (c.stored) {
            EXPECT_EQ(node_info(2), c.start);
            EXPECT_EQ(info_next, c.start + c.len);
            // The accepted cases end on INFO_SIZE, so this looks at the last byte of the area and
            // expects the end mark there.
            EXPECT_EQ(info_area[INFO_SIZE - (c.start + c.len == INFO_SIZE + 1 ? 0 : 1)] & 0x80, 0x80);
        } else {
            EXPECT_EQ(buf(), text) << "the buffer is not converted";
            EXPECT_EQ(node_info(2), 0);
            EXPECT_EQ(info_next, c.start);
            EXPECT_EQ(info_holes, 0);
            EXPECT_EQ(std::vector<std::uint8_t>(info_area, info_area + INFO_SIZE + 1), before);
        }
    }
}

void store_text(std::uint32_t node, const char* text) {
    comment_len = static_cast<std::uint32_t>(std::strlen(text));
    std::memcpy(&comment_buf[1], text, comment_len);
    ASSERT_EQ(store_comment(node, 1), 1);
}

TEST_F(Store, ReleaseFreesTheRun) {
    // Runs: node 2 at 1..3, node 3 at 4..8, node 4 at 9..10.
    struct release_case {
        const char* name;
        std::uint32_t node;
        // 1 drops the node's offset as well; 0 leaves it in place, so that a following store can
        // write into the same spot.
        int clear;
        std::vector<std::uint32_t> holes_first;   // released without clear first
        std::uint32_t next, holes, info;
    };
    // Only a release with clear moves info_next back, and then past holes directly in front too.
    // With node 3 already released, 4..8 is a hole; releasing node 4 goes from 11 back over 9..10
    // and 4..8 to 4, and no hole is left. Without clear the last run becomes a hole of 2 bytes and
    // info_next stays 11.
    const release_case cases[] = {
        {"last run with clear", 4, 1, {}, 9, 0, 0},
        {"last run with clear takes the holes in front too", 4, 1, {3}, 4, 0, 0},
        {"the only run left goes back to offset 1", 4, 1, {2, 3}, 1, 0, 0},
        {"last run without clear", 4, 0, {}, 11, 2, 9},
        {"middle run with clear", 3, 1, {}, 11, 5, 0},
        {"middle run without clear", 3, 0, {}, 11, 5, 4},
        {"first run with clear", 2, 1, {}, 11, 3, 0},
    };
    for (const release_case& c : cases) {
        SetUp();
        store_text(2, "abc");
        store_text(3, "defgh");
        store_text(4, "ij");
        for (std::uint32_t n : c.holes_first) release_comment(n, 0);
        recount_info_free();
        std::uint32_t free_before = info_free;
        std::uint32_t len = c.node == 2 ? 3 : c.node == 3 ? 5 : 2;
        // Read before the release, because with clear the node's offset is gone afterwards.
        std::uint32_t offset = node_info(c.node);
        release_comment(c.node, c.clear);
        EXPECT_EQ(info_next, c.next) << c.name;
        EXPECT_EQ(info_holes, c.holes) << c.name;
        EXPECT_EQ(node_info(c.node), c.info) << c.name;
        EXPECT_EQ(area(offset, len), bytes(len, 0)) << c.name;
        recount_info_free();
        // The free count grows by the run's length either way, whether the bytes became a hole or
        // went back to the end of the area.
        EXPECT_EQ(info_free, free_before + len) << c.name;
    }
    SetUp();
    release_comment(2, 1);
    EXPECT_EQ(info_next, 1) << "no comment: nothing happens";
}

// Node 2 has 1..6 and node 3 has 7..8. Releasing node 2 without clear makes 6 hole bytes but keeps
// its offset 1, so "abc" goes back to 1..3 and leaves 3. The second release brings the holes to 6
// again, and "abcdef" uses them up. info_next stays 9, as nothing is appended.
TEST_F(Store, RewriteInPlaceUsesTheHoles) {
    store_text(2, "abcdef");
    store_text(3, "xy");
    release_comment(2, 0);
    store_text(2, "abc");
    EXPECT_EQ(node_info(2), 1);
    EXPECT_EQ(info_holes, 3);
    EXPECT_EQ(area(1, 8), (bytes{'a', 'b', 227, 0, 0, 0, 'x', 249}));
    EXPECT_EQ(info_next, 9);
    release_comment(2, 0);
    store_text(2, "abcdef");
    EXPECT_EQ(info_holes, 0);
    EXPECT_EQ(area(1, 6), (bytes{'a', 'b', 'c', 'd', 'e', 230}));
}

TEST_F(Store, FindCommentOwnerSearchesTheWholeTree) {
    store_text(9, "deep");
    store_text(6, "left");
    store_text(1, "root");
    struct owner_case {
        std::uint32_t offset, owner;
    };
    // The runs lie at 1..4, 5..8 and 9..12 in the order stored. Offset 2 is inside a run and 400
    // is in unused space; only the start of a run has an owner, so both give 0.
    const owner_case cases[] = {{1, 9}, {5, 6}, {9, 1}, {2, 0}, {400, 0}};
    // A new library has its root under the anchor; a loaded one has it under
    // no node at all. The search starts at the root either way.
    for (std::uint32_t anchor_child : {1, 0}) {
        lib_pool[0].child = anchor_child;
        for (const owner_case& c : cases)
            EXPECT_EQ(find_comment_owner(c.offset), c.owner) << c.offset << ", anchor child " << anchor_child;
    }
}

// A layout: runs owned by nodes, holes of given sizes; the trailing hole if
// any stays inside the used region.
struct piece {
    std::uint32_t owner;   // 0: a hole
    std::uint32_t len;
};

// Writes the pieces one after another from offset 1 and sets info_next, info_holes and the owners'
// offsets to match. The piece {2, 5} becomes five times 'C', the last with 0x80, at 1..5. Offsets
// of nodes that are not named stay as they were, so a caller that lays out twice must reset them
// in between.
void lay_out(const std::vector<piece>& pieces) {
    std::uint32_t at = 1;
    info_holes = 0;
    for (const piece& p : pieces) {
        for (std::uint32_t i = 0; i < p.len; ++i) {
            std::uint8_t b = p.owner == 0 ? 0 : static_cast<std::uint8_t>('A' + p.owner);
            if (p.owner != 0 && i + 1 == p.len) b |= 0x80;
            info_area[at + i] = b;
        }
        if (p.owner != 0)
            lib_pool[p.owner].info = at;
        else
            info_holes = static_cast<std::uint32_t>(info_holes + p.len);
        at = static_cast<std::uint32_t>(at + p.len);
    }
    info_next = at;
}

// result is the offset of a hole of at least need bytes, or 0 when the area was packed and the
// comment has to be appended.
struct compact_case {
    const char* name;
    std::vector<piece> before;
    std::uint32_t need;
    std::uint32_t result;
    std::vector<piece> after;
    std::uint32_t holes_after;
};

TEST_F(Store, CompactionOpensAHoleOrPacksEverything) {
    // In "merge two holes", node 2 is at 1..4, a hole at 5..7, node 3 at 8..12 and a hole at
    // 13..16. The first hole has 3 of the 7 bytes needed, so node 3 slides down to 5..9 and the
    // holes join at 10..16: 7 bytes, result 10. A hole at the tail is not returned, even when it
    // is big enough; it is cut off and the result is 0.
    const compact_case cases[] = {
        {"first hole big enough", {{2, 5}, {0, 12}, {3, 4}}, 10, 6, {{2, 5}, {0, 12}, {3, 4}}, 12},
        {"exactly big enough", {{2, 5}, {0, 10}, {3, 4}}, 10, 6, {{2, 5}, {0, 10}, {3, 4}}, 10},
        {"merge two holes", {{2, 4}, {0, 3}, {3, 5}, {0, 4}, {4, 6}}, 7, 10, {{2, 4}, {3, 5}, {0, 7}, {4, 6}}, 7},
        {"later hole big enough", {{2, 4}, {0, 2}, {3, 5}, {0, 9}, {4, 6}}, 9, 10, {{2, 4}, {3, 5}, {0, 11}, {4, 6}}, 11},
        {"no hole reaches need", {{0, 2}, {2, 4}, {0, 3}, {3, 5}, {0, 1}, {4, 6}, {0, 4}}, 20, 0,
         {{2, 4}, {3, 5}, {4, 6}}, 0},
        {"nothing to move", {{2, 4}, {3, 5}}, 5, 0, {{2, 4}, {3, 5}}, 0},
        {"only a tail hole", {{2, 4}, {0, 6}}, 3, 0, {{2, 4}}, 0},
        {"nothing but holes", {{0, 5}}, 3, 0, {}, 0},
        {"empty area", {}, 3, 0, {}, 0},
    };
    for (const compact_case& c : cases) {
        SetUp();
        // The expected state is made by laying out the wanted result first and copying it. The
        // offsets are then reset, so that a node the compaction fails to update cannot pass with a
        // value left from here.
        lay_out(c.after);
        bytes expected = area(0, info_next);
        std::vector<std::uint32_t> expected_info;
        for (int n = 0; n <= 9; ++n) expected_info.push_back(lib_pool[n].info);
        std::uint32_t expected_next = info_next;
        for (int n = 0; n <= 9; ++n) lib_pool[n].info = 0;

        lay_out(c.before);
        std::uint32_t next_before = info_next;
        EXPECT_EQ(compact_comment_area(c.need), c.result) << c.name;
        EXPECT_EQ(area(0, expected_next), expected) << c.name;
        for (int n = 0; n <= 9; ++n) EXPECT_EQ(lib_pool[n].info, expected_info[static_cast<std::size_t>(n)]) << c.name << " node " << n;
        // When a hole is returned, runs have only moved within the used region and its end stays
        // put. A packed area ends right behind its last run.
        EXPECT_EQ(info_next, c.result ? next_before : expected_next) << c.name;
        EXPECT_EQ(info_holes, c.holes_after) << c.name;
        EXPECT_EQ(test_row_text(17, 50), "Garbage Collect - wait...") << c.name;
    }
}

// The straightforward compaction: the same slide, with the owner of every
// moved run looked up by a walk over the tree.
std::uint32_t reference_compact(std::uint32_t need) {
    std::uint32_t p = 0;
    for (;;) {
        do ++p;
        while (p != info_next && info_area[p] != 0);
        if (p == info_next) break;
        std::uint32_t s = p;
        do ++p;
        while (p != info_next && info_area[p] == 0);
        // The hole found reaches the end of the used region. There is no run behind it to slide,
        // so the trimming below takes it off.
        if (p == info_next) break;
        std::uint32_t h = static_cast<std::uint32_t>(p - s);
        if (h >= need) return s;
        std::uint32_t e = p;
        while (!(info_area[e] & 0x80)) ++e;
        // The owner is found by the run's old start p, so the search has to come before the node's
        // offset is changed to s.
        std::uint32_t owner = find_comment_owner(p);
        if (owner != 0) lib_pool[owner].info = s;
        // Source and target overlap when the run is longer than the hole; copying upwards reads a
        // byte before it is overwritten.
        for (std::uint32_t i = p; i <= e; ++i) info_area[i - h] = info_area[i];
        // The hole now lies behind the run. With s = 5, p = 8 and e = 12, h is 3: bytes 8..12 go
        // to 5..9 and 10..12 become zero.
        for (std::uint32_t i = static_cast<std::uint32_t>(e - h + 1); i <= e; ++i) info_area[i] = 0;
        // p is put on the last byte of the moved run, so the next scan starts on the first byte of
        // the shifted hole and joins it with a hole that follows.
        p = static_cast<std::uint32_t>(e - h);
    }
    while (info_next > 1 && info_area[info_next - 1] == 0) --info_next;
    info_holes = 0;
    return 0;
}

// What a compaction may change: the bytes, the nodes' offsets, the end of the used region and the
// hole count. Tree links are not kept, so a restore is only good for the same tree.
struct arena_state {
    std::vector<std::uint8_t> area;
    std::vector<std::uint32_t> info;
    std::uint32_t next, holes;
};

arena_state capture() {
    arena_state s;
    s.area.assign(info_area, info_area + INFO_SIZE + 1);
    for (int n = 0; n <= LIB_SIZE; ++n) s.info.push_back(lib_pool[n].info);
    s.next = info_next;
    s.holes = info_holes;
    return s;
}

void restore(const arena_state& s) {
    std::copy(s.area.begin(), s.area.end(), info_area);
    for (int n = 0; n <= LIB_SIZE; ++n) lib_pool[n].info = s.info[static_cast<std::size_t>(n)];
    info_next = s.next;
    info_holes = s.holes;
}

// The values run from 32 to 126, so a text holds no zero byte, which would pass for a hole, and no
// 0x80 bit, which would end the run early.
void random_text(std::mt19937* rng, std::uint32_t len) {
    comment_len = len;
    for (std::uint32_t i = 1; i <= len; ++i) comment_buf[i] = static_cast<std::uint8_t>(32 + (*rng)() % 95);
}

// Random comments stored, rewritten shorter in place and released, then
// compaction with a random need, compared with the reference each time; the
// hole it returns is used the way the editor uses it.
void compare_on_random_layouts(int tree_size, int rounds, std::uint32_t seed) {
    std::mt19937 rng(seed);
    fresh_library();
    add_or_go(CENTRE_POS);
    std::vector<std::uint32_t> nodes = {1};
    while (static_cast<int>(nodes.size()) < tree_size) {
        std::uint32_t parent = nodes[rng() % nodes.size()];
        std::uint8_t square = static_cast<std::uint8_t>(1 + rng() % 239);
        // A square already among the parent's replies is skipped and drawn again, so siblings stay
        // distinct and nodes lists each node once.
        if (find_child(parent, square) == 0) nodes.push_back(add_node(parent, square));
    }
    for (int round = 0; round < rounds; ++round) {
        for (int op = 0; op < 60; ++op) {
            std::uint32_t n = nodes[rng() % nodes.size()];
            if (node_info(n) == 0) {
                random_text(&rng, static_cast<std::uint32_t>(1 + rng() % COMMENT_MAX));
                store_comment(n, 1);
            } else if (rng() % 3 == 0) {
                // Loaded only for its length: the new text gets 1 to that many bytes and so fits
                // the old place, which the release without clear leaves assigned to the node.
                load_comment(n, 1);
                release_comment(n, 0);
                random_text(&rng, static_cast<std::uint32_t>(1 + rng() % comment_len));
                store_comment(n, 1);
            } else {
                release_comment(n, 1);
            }
        }
        std::uint32_t need = static_cast<std::uint32_t>(1 + rng() % COMMENT_MAX);
        // Both versions must start from the same state: it is captured, the fast one runs and its
        // outcome is captured, then the start is put back for the reference.
        arena_state before = capture();
        std::uint32_t got = compact_info_area(need);
        arena_state fast = capture();
        restore(before);
        std::uint32_t want = reference_compact(need);
        arena_state slow = capture();
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(fast.next, slow.next) << "round " << round;
        ASSERT_EQ(fast.holes, slow.holes) << "round " << round;
        ASSERT_TRUE(fast.area == slow.area) << "round " << round;
        ASSERT_TRUE(fast.info == slow.info) << "round " << round;

        // Put a comment of `need` bytes where the editor would.
        std::uint32_t n = nodes[rng() % nodes.size()];
        // The node's own comment has to go first, since its offset is then overwritten with the
        // result. A nonzero offset makes store_comment write into that hole; 0 makes it append.
        release_comment(n, 1);
        lib_pool[n].info = got;
        random_text(&rng, need);
        // Appending need bytes must end on INFO_SIZE at the latest; otherwise the round ends
        // without a new comment.
        if (got == 0 && info_next + need > INFO_SIZE + 1) continue;
        store_comment(n, 1);
    }
}

TEST_F(Store, FastCompactionMatchesTheOwnerWalk) {
    // From a small tree to one that fills the pool, with fewer rounds as the tree grows.
    compare_on_random_layouts(40, 200, 1);
    compare_on_random_layouts(700, 150, 2);
    compare_on_random_layouts(LIB_SIZE, 40, 3);
}

}  // namespace
