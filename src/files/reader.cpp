// Reading a library file into the open library: a start-up load into the
// empty pool, or a merge of a table into the open library.
//
// The records are laid onto the current line itself: move_path[d] holds the
// node placed last at depth d. Remembered depths (FLAG_SIBLING) live on
// walk_stack, and FLAG_LEAF takes one back. Nodes that existed before are
// only followed, never changed.
//
// The reader survives any bytes. A file may break the format in these ways,
// and the first fault found is reported (last_read.read_damage; the panel
// shows it in place of the file's name, so it goes with the next key like
// the rest of the report):
// - it ends inside a record (the half record is dropped) or inside a comment
//   (the comment keeps what was read, end mark on its last byte);
// - a comment runs past 70 bytes: it is cut to 70 and read on to its real
//   end, in byte pairs, so the records behind it stay in step;
// - a comment byte has code 0: it is dropped, since a 0 in info_area would
//   read as a hole;
// - a record is no square code, stands beside the root (depth 1 after the
//   first record, reported as such: the first record's sibling flag is the
//   fault), or lies deeper than 225 moves: it is skipped and counted
//   in skipped_damaged, and so is every record below it. `depth` keeps the
//   file's own depth throughout, so the FLAG_SIBLING / FLAG_LEAF pairs keep
//   matching and the first record back at the bad record's depth or above is
//   read normally again. The damage line then says how many were skipped;
//   "NO SPACE" stays for a full pool or comment area;
// - more branches are pending than walk_stack holds: the extra FLAG_SIBLING
//   is not remembered;
// - one square comes twice among the replies of one position: the second
//   record follows the node the first one made, so its comment and mark are
//   lost (a record following a node the library had before the read, as in
//   a merge, is no damage);
// - it goes on past LF_READ_LIMIT bytes: the read stops there;
// - an in-place save of the file was cut off (the stream finds its mark):
//   the bytes may be part new, part old, and that is the damage reported,
//   with the copy of the old bytes kept to offer back;
// - the disk fails a read: what came before is kept and the failure, not the
//   cut record it may leave, is the damage reported, so the library counts
//   as not read whole.
//
// The reader checks no rule of the game: a record on a square its own line
// already holds is placed all the same, and the first record stands for the
// centre whatever its square. tovrek-lib info counts both, on the tree and in
// the file, so the record loop does no work for them.
//
// A library has up to 224 replies at one position, and a merge follows or
// adds every record among them, so finding a reply must not scan the list
// from its start each time. The writer lists replies in ascending order, and
// the lists are kept so; the scan for a square above the reply placed last
// at the same depth under the same parent starts at that reply. A file in any
// other order still reads correctly, scanning from the first reply. A record
// right below a node the record before it made needs no scan at all, and a
// run of leaves with siblings (the replies of a wide position) is placed by
// a loop of its own that keeps what it needs in registers.
#include "files/reader.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "changes/touched.h"
#include "state/geometry.h"
#include "state/state.h"
#include "files/names.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/lib_file.h"

read_report last_read{};

// The parent under which move_path[d] was placed, or 0 when move_path[d]
// holds no reply placed by this read (its record was skipped). When it is
// the parent of the next record at depth d, that record's scan starts at
// move_path[d].
static std::uint32_t reply_parent[MAX_LINE + 1];

// The line to the first node the read made, taken when it is made:
// first_line[1..first_line_len]. The report puts the user there.
static std::uint32_t first_line[MAX_LINE + 1];
static int first_line_len = 0;

// The reader's working state. It lives in a local of read_records and is
// handed to small steps that are all inlined there, so the compiler keeps it
// in registers: the record loop neither reloads nor stores a global for the
// stream position, the depths, the current node or the counters. The globals
// are written once, at the end.
struct read_state {
    const std::uint8_t* in;     // the stream's read window
    const std::uint8_t* end;
    lf_file* file;              // the stream, for its next window
    std::uint32_t node;         // the_index: the node placed last, or its parent when skipped
    std::uint16_t depth;        // the file's depth of the record placed last
    std::uint16_t skip_depth;   // depth of the record being skipped with its sub-tree, 0 = none
    std::uint16_t skip_space;   // 1 when that record found no room (not damage): its sub-tree counts as skipped moves
    std::uint16_t damage;
    int depth_top;              // remembered depths on walk_stack
    int fresh;                  // node was made by the record just before and has nothing below it
    int counted_top;            // new_below[k] is 0 for every k above it
    std::uint32_t records, skipped_moves, skipped_damaged;
    std::uint32_t comments, skipped_comments, marks;
};

static inline void note_damage(read_state* r, std::uint16_t code) {
    if (r->damage == 0) r->damage = code;
}

static inline int next_byte(read_state* r) {
    if (r->in < r->end) return *r->in++;
    lf_window w = lf_refill(r->file);
    r->in = w.next;
    r->end = w.end;
    return r->in < r->end ? *r->in++ : -1;
}

// ---------------------------------------------------------------------------
// Comments

// Keeps one comment byte in comment_buf[1..*len]; returns nonzero when the
// byte ends the comment.
static inline int take_comment_byte(read_state* r, int byte, std::uint16_t* len) {
    if ((byte & 0x7F) == 0) {
        note_damage(r, DAMAGE_BAD_COMMENT);
    } else if (*len < COMMENT_MAX) {
        comment_buf[++*len] = static_cast<std::uint8_t>(byte);
    } else {
        note_damage(r, DAMAGE_LONG_COMMENT);
    }
    return byte & 0x80;
}

// Any comment, sound or not, byte pair by byte pair.
static void read_comment_pairs(read_state* r) {
    std::uint16_t len = 0;
    for (;;) {
        int a = next_byte(r);
        if (a < 0) {
            note_damage(r, DAMAGE_CUT_OFF);
            break;
        }
        int b = next_byte(r);
        if (take_comment_byte(r, a, &len)) {
            if (b < 0) note_damage(r, DAMAGE_CUT_OFF);   // the pad byte is missing
            break;
        }
        if (b < 0) {
            note_damage(r, DAMAGE_CUT_OFF);
            break;
        }
        if (take_comment_byte(r, b, &len)) break;
    }
    comment_len = len;
    // A cut comment ends where it was cut, like any comment, with the end mark.
    if (len > 0) comment_buf[len] |= 0x80;
}

// Bit 7 of every byte of a word that ends a comment (bit 7 set) or may not be
// in one (code 0 in its low seven bits), looking at eight bytes at a time.
constexpr std::uint64_t LOW_SEVEN_BITS = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

static inline std::uint64_t comment_stops(std::uint64_t word) {
    std::uint64_t has_code = ((word & LOW_SEVEN_BITS) + LOW_SEVEN_BITS) & HIGH_BITS;
    return (word & HIGH_BITS) | (~has_code & HIGH_BITS);
}

// A sound comment wholly inside the read window, as nearly every one is, is
// found eight bytes at a time (the first byte of the file as the lowest of
// the word) and copied at once; anything else goes byte pair by byte pair.
static_assert(std::endian::native == std::endian::little, "the comment scan reads words little-endian");

static inline void read_comment(read_state* r) {
    const std::uint8_t* p = r->in;
    if (r->end - p >= COMMENT_MAX + 2) {
        for (int k = 0; k < COMMENT_MAX + 2; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + k, sizeof word);
            std::uint64_t stops = comment_stops(word);
            if (stops == 0) continue;
            int at = std::countr_zero(stops) / 8;
            int len = k + at + 1;
            // The first stop must be a sound end mark within 70 bytes.
            if (len > COMMENT_MAX || (word >> (8 * at) & 0x7F) == 0) break;
            // All of comment_buf[1..70] at once: a copy of fixed length costs
            // no call, and what lies beyond comment_len is nobody's.
            std::memcpy(&comment_buf[1], p, COMMENT_MAX);
            comment_len = static_cast<std::uint16_t>(len);
            r->in = p + len + (len & 1);   // and the pad byte
            return;
        }
    }
    read_comment_pairs(r);
}

void read_comment_bytes(lf_file* f) {
    read_state r{};
    lf_window w = lf_window_of(f);
    r.in = w.next;
    r.end = w.end;
    r.file = f;
    read_comment(&r);
    lf_consumed(f, r.in);
    if (last_read.read_damage == 0) last_read.read_damage = r.damage;
}

// ---------------------------------------------------------------------------
// Room for a file larger than the arenas

// A file is held whole: when it brings more moves or comment bytes than the
// pool or the area has room for, the arena grows (doubling, and by at least
// the run's wanted free space), up to the hard maximum; only past that is
// anything skipped. Set when this read grew an arena.
static int pool_grown = 0;
static int info_grown = 0;

// A node once the pool is full, or 0 at the maximum.
[[gnu::noinline, gnu::cold]] static std::uint32_t alloc_after_growth() {
    if (lib_size >= POOL_NODES_MAX) return 0;
    arena_grow(arena_doubled(lib_size, 0, pool_nodes_wanted), info_size);
    pool_grown = 1;
    return node_alloc();
}

// ---------------------------------------------------------------------------
// The nodes this read made

// A node the read made is one above lib_top as it was when the read began,
// or one it took from the free list. The nodes on the free list when the read
// begins are marked, one bit a node, in a map taken only then (never in a
// load, whose pool is fresh): such a node found in the tree during the read
// can only have been taken by it. Nothing but the read takes or gives back
// nodes while it runs, and the allocation itself does no extra work.
static std::uint32_t top_before = 0;
static std::uint8_t* free_before = nullptr;

// Without the map's memory, a second record on a node taken from the free
// list goes unreported, as it would be in a merge onto that node.
[[gnu::noinline]] static void begin_made_by_read() {
    top_before = lib_top;
    free_before = free_head != 0 ? static_cast<std::uint8_t*>(std::calloc(lib_top / 8 + 1, 1)) : nullptr;
    if (free_before == nullptr) return;
    for (std::uint32_t n = free_head; n != 0; n = lib_pool[n].child)
        free_before[n / 8] = static_cast<std::uint8_t>(free_before[n / 8] | 1u << (n % 8));
}

[[gnu::noinline]] static void end_made_by_read() {
    std::free(free_before);
    free_before = nullptr;
}

static inline int made_by_read(std::uint32_t n) {
    if (n > top_before) return 1;
    return free_before != nullptr && (free_before[n / 8] >> (n % 8) & 1) != 0;
}

static inline std::uint32_t read_alloc() {
    std::uint32_t n = node_alloc();
    return n != 0 ? n : alloc_after_growth();
}

// A record found the reply of r->node on its square already there: a second
// record for one square of the same position when the read made that reply.
static inline void follow_existing(read_state* r, std::uint32_t child) {
    if (made_by_read(child)) note_damage(r, DAMAGE_SQUARE_TWICE);
    r->node = child;
}

// Stores comment_buf for node once the area's tail is too short for it.
[[gnu::noinline, gnu::cold]] static int store_after_growth(std::uint32_t node) {
    if (info_size >= INFO_BYTES_MAX) return 0;
    arena_grow(lib_size, arena_doubled(info_size, info_next + comment_len, info_bytes_wanted));
    info_grown = 1;
    return store_comment(node, 0);
}

// After a read that grew an arena, the wanted free space on top of what the
// file filled, so the user can go on adding.
static void leave_room_after_growth() {
    arena_leave_room(pool_grown, info_grown);
    recount_info_free();
}

// ---------------------------------------------------------------------------
// Depth bookkeeping

// The record just handled lies at depth d; r->node is its node (placed under
// parent), or its parent's when it was skipped (parent 0). Depths beyond the
// line stay at move_path[225].
static inline void enter_depth(read_state* r, std::uint16_t d, std::uint32_t parent) {
    r->fresh = 0;
    r->depth = d;
    if (d <= MAX_LINE) {
        move_path[d] = r->node;
        reply_parent[d] = parent;
    }
}

// The counts of moves below each node are kept as the records are laid out:
// new_below[k] counts the nodes this read made below move_path[k] since it
// was placed there, and goes into its count, and into its parent's
// new_below, when the line leaves depth k. So a load counts the whole tree
// and a merge touches only the nodes on the lines it went along, one step
// for each level the line goes down and comes back. Levels of skipped
// records hold no new nodes. A read that makes nothing below the line it
// leaves (a merge following what is there) does not look at the levels.
static std::uint32_t new_below[MAX_LINE + 1];

static inline void leave_depths(read_state* r, std::uint16_t from, std::uint16_t to) {
    if (r->counted_top <= to) return;
    if (from > r->counted_top) from = static_cast<std::uint16_t>(r->counted_top);
    if (from > MAX_LINE) from = MAX_LINE;
    r->counted_top = to;
    for (int k = from; k > to && k >= 1; --k) {
        std::uint32_t n = new_below[k];
        if (n == 0) continue;
        touch_node(move_path[k]);
        lib_pool[move_path[k]].below += n;
        new_below[k - 1] += n;
        new_below[k] = 0;
    }
}

// After FLAG_LEAF: the next record goes below the node at depth d.
static inline void back_to_depth(read_state* r, std::uint16_t d) {
    leave_depths(r, r->depth, d);
    r->fresh = 0;
    r->depth = d;
    r->node = move_path[d < 1 ? 1 : (d > MAX_LINE ? MAX_LINE : d)];
}

static inline void remember_depth(read_state* r) {
    if (r->depth_top < WALK_STACK_SIZE) walk_stack[r->depth_top++] = r->depth;
    else note_damage(r, DAMAGE_BRANCHES);
}

// ---------------------------------------------------------------------------
// Laying out the records

// Returns 1 when the record made a new node.
static int place_first(read_state* r, std::uint8_t flags) {
    int is_new = 0;
    if (r->node == 0) {
        std::uint32_t root = read_alloc();
        if (root != 0) {
            node_init(root, CENTRE_POS, flags);
            is_new = 1;
            first_line[1] = root;
            first_line_len = 1;
        } else {
            r->skipped_moves++;
        }
        move_path[1] = root;
        r->node = root;
    } else {
        r->node = move_path[1];
    }
    reply_parent[1] = 0;
    r->depth = 1;
    r->fresh = is_new;
    return is_new;
}

// Where place_new links a new node among the replies of r->node.
constexpr std::uint32_t FIRST_REPLY = 0xFFFFFFFF;   // r->node has none yet
constexpr std::uint32_t ANY_PLACE = 0;              // insert_child finds the place

// A new node for the record under r->node, linked after `before` (a reply
// on a lower square), or as said above. Returns 1 when it was made.
static inline int place_new(read_state* r, std::uint8_t pos, std::uint8_t flags, std::uint32_t before) {
    std::uint32_t n = read_alloc();
    if (n == 0) {
        // The replies below a move that found no room go with it: matched
        // against its parent's replies, they would be followed into the
        // wrong lines and counted nowhere.
        r->skipped_moves++;
        r->skip_depth = static_cast<std::uint16_t>(r->depth + 1);
        r->skip_space = 1;
        return 0;
    }
    node_init(n, pos, flags);
    if (before == FIRST_REPLY) {
        lib_pool[r->node].child = n;
    } else if (before != ANY_PLACE) {
        touch_node(before);
        lib_pool[n].sibling = lib_pool[before].sibling;
        lib_pool[before].sibling = n;
    } else {
        insert_child(r->node, n);
    }
    r->node = n;
    return 1;
}

// Follows the reply of r->node on pos, or makes it; 1 when it made it. The
// scan starts at the reply placed last at depth d under r->node when pos
// lies above it: no reply before it can match, and a new one goes after it.
static inline int follow_or_add(read_state* r, std::uint8_t pos, std::uint8_t flags, std::uint16_t d) {
    std::uint32_t from = reply_parent[d] == r->node ? move_path[d] : 0;
    if (from == 0 || pos <= lib_pool[from].pos) {
        std::uint32_t child = find_child(r->node, pos);
        if (child == 0) return place_new(r, pos, flags, ANY_PLACE);
        follow_existing(r, child);
        return 0;
    }
    std::uint32_t next = lib_pool[from].sibling;
    while (next != 0 && lib_pool[next].pos < pos) {
        from = next;
        next = lib_pool[next].sibling;
    }
    if (next == 0 || lib_pool[next].pos != pos) return place_new(r, pos, flags, from);
    follow_existing(r, next);
    return 0;
}

// move_path[1..d] is the line to the node just made.
[[gnu::noinline]] static void keep_first_line(std::uint16_t d) {
    for (int k = 1; k <= d; ++k) first_line[k] = move_path[k];
    first_line_len = d;
}

// A sound record at depth d (2..225) below r->node; 1 when it made a node.
// A record right below the node the record before it made goes in as that
// node's first reply, without a look at its (empty) list of replies: most
// records of a library file are such a record.
static inline int place_at(read_state* r, int pos, std::uint8_t flags, std::uint16_t d) {
    std::uint32_t parent = r->node;
    int is_new = r->fresh ? place_new(r, static_cast<std::uint8_t>(pos), flags, FIRST_REPLY)
                          : follow_or_add(r, static_cast<std::uint8_t>(pos), flags, d);
    r->fresh = is_new;
    move_path[d] = r->node;
    reply_parent[d] = r->node != parent ? parent : 0;
    r->depth = d;
    if (is_new) {
        new_below[d - 1]++;
        r->counted_top = d - 1;
    }
    if (is_new && first_line_len == 0) keep_first_line(d);
    return is_new;
}

// Any record after the first that is not simply sound at a depth of 2..225:
// one below a bad record or below one that found no room, or bad itself, is
// skipped and counted as the record it lies below was; the first sound one
// after them is placed.
static int place_awkward(read_state* r, int pos, std::uint8_t flags) {
    std::uint16_t d = r->depth == 0xFFFF ? r->depth : static_cast<std::uint16_t>(r->depth + 1);
    if (r->skip_depth == 0 || d <= r->skip_depth) {
        int bad_square = d < 2 || !is_square(pos) || r->node == 0;
        r->skip_space = 0;
        if (!bad_square && d <= MAX_LINE) {
            r->skip_depth = 0;
            return place_at(r, pos, flags, d);
        }
        r->skip_depth = d;
        note_damage(r, d < 2 ? DAMAGE_BESIDE_ROOT : bad_square ? DAMAGE_BAD_SQUARE : DAMAGE_TOO_DEEP);
    }
    if (r->skip_space) r->skipped_moves++;
    else r->skipped_damaged++;
    enter_depth(r, d, 0);
    return 0;
}

// Returns 1 when the record made a new node.
static inline int place_later(read_state* r, int pos, std::uint8_t flags) {
    unsigned d = r->depth + 1u;
    if (d - 2 > MAX_LINE - 2 || !is_square(pos) || r->node == 0 || r->skip_depth != 0)
        return place_awkward(r, pos, flags);
    return place_at(r, pos, flags, static_cast<std::uint16_t>(d));
}

// ---------------------------------------------------------------------------
// What a merge met on a move the library holds already

merge_choice merge_comments = MERGE_KEEP;
void (*on_not_taken)(int depth, int what) = nullptr;

// The counts of the read under way; rarely touched, so kept out of read_state.
static std::uint32_t comments_not_taken, marks_not_taken, comments_replaced, comments_joined, comments_cut;

// A record that found its move in the library as it was before the read:
// not made new, not skipped (a skipped record leaves skip_depth set, a root
// that found no room none), no second record of a move the file made, and
// not the centre move, whose comment and mark are the library's own.
static inline int followed(const read_state* r, int is_new) {
    return !is_new && r->depth > 1 && r->skip_depth == 0 && r->node != 0 && !made_by_read(r->node);
}

static void tell_not_taken(const read_state* r, int what) {
    if (on_not_taken != nullptr) on_not_taken(r->depth, what);
}

// 1 when node's comment is the text in comment_buf (stored form, end mark).
// Equal bytes hold the end mark at the same place, and no byte before it has
// one: the node's comment ends where the file's does.
static int same_comment(std::uint32_t node) {
    std::uint32_t offset = lib_pool[node].info;
    if (offset == 0 || offset + comment_len > info_size + 1) return 0;
    return std::memcmp(&info_area[offset], &comment_buf[1], comment_len) == 0;
}

// comment_buf becomes the node's own comment, " / ", then the file's, cut
// to what a comment holds; 1 when it had to be cut.
static int join_comments(std::uint32_t node) {
    std::uint8_t theirs[COMMENT_MAX + 1];
    std::uint16_t their_len = comment_len;
    for (std::uint16_t k = 1; k <= their_len; ++k) theirs[k] = comment_buf[k] & 0x7F;
    std::uint16_t len = 0;
    for (std::uint32_t at = lib_pool[node].info; len < COMMENT_MAX; ++at) {
        comment_buf[++len] = info_area[at] & 0x7F;
        if (info_area[at] & 0x80) break;
    }
    const char joint[] = " / ";
    std::uint16_t whole = static_cast<std::uint16_t>(len + 3 + their_len);
    for (int k = 0; k < 3 && len < COMMENT_MAX; ++k) comment_buf[++len] = static_cast<std::uint8_t>(joint[k]);
    for (std::uint16_t k = 1; k <= their_len && len < COMMENT_MAX; ++k) comment_buf[++len] = theirs[k];
    comment_len = len;
    comment_buf[len] |= 0x80;
    return whole > COMMENT_MAX;
}

// The file's comment (in comment_buf) for a move the library holds: kept
// out, put in place of the library's, or joined to it, as merge_comments says.
[[gnu::noinline, gnu::cold]] static void offer_comment(read_state* r) {
    std::uint32_t node = r->node;
    if (same_comment(node)) return;
    if (merge_comments == MERGE_KEEP) {
        ++comments_not_taken;
        tell_not_taken(r, NOT_TAKEN_COMMENT);
        return;
    }
    int cut = 0;
    if (lib_pool[node].info != 0 && merge_comments == MERGE_JOIN) cut = join_comments(node);
    int joined = lib_pool[node].info != 0 && merge_comments == MERGE_JOIN;
    int replaced = lib_pool[node].info != 0 && merge_comments == MERGE_THEIRS;
    release_comment(node, 1);
    if (!store_comment(node, 0) && !store_after_growth(node)) {
        r->skipped_comments++;
        return;
    }
    if (cut) {
        ++comments_cut;
        tell_not_taken(r, NOT_TAKEN_CUT);
    }
    comments_joined += joined;
    comments_replaced += replaced;
    r->comments += !joined && !replaced;
}

// The file's mark on a move the library holds unmarked.
[[gnu::noinline, gnu::cold]] static void offer_mark(read_state* r) {
    if (is_marked(r->node)) return;
    if (merge_comments == MERGE_KEEP) {
        ++marks_not_taken;
        tell_not_taken(r, NOT_TAKEN_MARK);
        return;
    }
    set_mark(r->node);
    r->marks++;
}

static inline void read_record_comment(read_state* r, int is_new) {
    read_comment(r);
    if (comment_len == 0) return;
    if (!is_new) {
        if (followed(r, is_new)) offer_comment(r);
        return;
    }
    if (store_comment(r->node, 0) || store_after_growth(r->node)) r->comments++;
    else r->skipped_comments++;
}

// Nothing but the read takes nodes while it runs, and nothing gives any back:
// it added what lib_used grew by.
static void write_back(const read_state* r, std::uint32_t used_before) {
    read_report* report = &last_read;
    report->records_read = r->records;
    report->added = lib_used - used_before;
    report->skipped_moves = r->skipped_moves;
    report->skipped_damaged = r->skipped_damaged;
    report->comments_stored = r->comments;
    report->skipped_comments = r->skipped_comments;
    report->marks_added = r->marks;
    report->comments_not_taken = comments_not_taken;
    report->marks_not_taken = marks_not_taken;
    report->comments_replaced = comments_replaced;
    report->comments_joined = comments_joined;
    report->comments_cut = comments_cut;
    report->first_added = report->added != 0 ? first_line[first_line_len] : 0;
    report->read_damage = r->damage;
    lf_consumed(r->file, r->in);
}

// The next record's two bytes; 0 at the end of the stream.
static inline int next_record(read_state* r, int* pos, int* flags) {
    if (r->end - r->in >= 2) {
        *pos = r->in[0];
        *flags = r->in[1];
        r->in += 2;
        return 1;
    }
    *pos = next_byte(r);
    if (*pos < 0) return 0;
    *flags = next_byte(r);
    if (*flags >= 0) return 1;
    note_damage(r, DAMAGE_CUT_OFF);
    return 0;
}

// The records of a wide position: after a leaf with a sibling to follow, the
// next record is most often the next reply of the same parent, on a square
// above the one placed last, and a leaf with a sibling itself. Such records
// are placed by a loop of their own that keeps the parent, the reply placed
// last and the counters in registers, and writes the line's arrays and the
// globals once, when the run ends. It does exactly what place_later and
// finish_record do for them, and stops in front of any other record, and of
// one whose new node would have to come from the free list or from growing
// the pool: those are the record loop's.
struct leaf_run {
    const std::uint8_t* in;   // behind the last record placed
    std::uint32_t records;    // records placed
    std::uint32_t last;       // the node of the last one
    std::uint32_t top;        // lib_top after the nodes made
    std::uint32_t marks;      // new nodes with FLAG_MARK
    int twice;                // a record followed a node the read made
};

// A function of its own, called with the few values it needs, so that the
// record loop's state stays in its registers; the run is long where it
// matters. top stops at lib_size.
[[gnu::noinline]] static void read_leaf_run(const std::uint8_t* in, const std::uint8_t* end, unsigned d,
                                            std::uint32_t prev, leaf_run* run) {
    constexpr std::uint8_t LEAF_WITH_SIBLING = FLAG_SIBLING | FLAG_LEAF;
    lib_node* const pool = lib_pool;
    const std::uint32_t size = lib_size;
    // Read once: the pool's stores could change a global as far as the
    // compiler knows.
    const int recording = touch_recording;
    std::uint32_t top = lib_top;
    std::uint32_t records = 0;
    std::uint32_t marks = 0;
    int wants_first_line = first_line_len == 0;
    int twice = 0;
    while (end - in >= 2) {
        int pos = in[0];
        int flags = in[1];
        if ((flags & (LEAF_WITH_SIBLING | FLAG_COMMENT)) != LEAF_WITH_SIBLING || !is_square(pos) ||
            pos <= pool[prev].pos)
            break;
        std::uint32_t from = prev;
        std::uint32_t next = pool[from].sibling;
        while (next != 0 && pool[next].pos < pos) {
            from = next;
            next = pool[next].sibling;
        }
        if (next != 0 && pool[next].pos == pos) {
            twice |= made_by_read(next);
        } else {
            if (top >= size) break;
            next = ++top;
            lib_node& n = pool[next];
            n.pos = static_cast<std::uint8_t>(pos);
            n.flags = static_cast<std::uint8_t>(flags);
            n.child = 0;
            n.sibling = pool[from].sibling;
            n.info = 0;
            n.below = 0;
            if (recording) touch_node_now(from);
            pool[from].sibling = next;
            marks += (flags & FLAG_MARK) != 0;
            if (wants_first_line) {
                move_path[d] = next;
                keep_first_line(static_cast<std::uint16_t>(d));
                wants_first_line = 0;
            }
        }
        in += 2;
        ++records;
        prev = next;
    }
    *run = leaf_run{in, records, prev, top, marks, twice};
}

// Right after finish_record took the line back below the parent of a leaf
// with a sibling at depth d: the run applies when the next record would be
// placed among the same replies (what place_later and place_at check), and
// counts nothing below depth d - 1 yet.
static inline void place_leaf_run(read_state* r) {
    unsigned d = r->depth + 1u;
    std::uint32_t parent = r->node;
    if (d - 2 > MAX_LINE - 2 || parent == 0 || r->skip_depth != 0 || r->fresh || reply_parent[d] != parent ||
        move_path[d - 1] != parent || r->counted_top > static_cast<int>(d - 1) || free_head != 0)
        return;
    // Only where a leaf with a sibling comes next: elsewhere the run would
    // place nothing.
    if (r->end - r->in < 2 || (r->in[1] & (FLAG_SIBLING | FLAG_LEAF)) != (FLAG_SIBLING | FLAG_LEAF)) return;
    leaf_run run;
    read_leaf_run(r->in, r->end, d, move_path[d], &run);
    if (run.records == 0) return;
    std::uint32_t made = run.top - lib_top;
    lib_top = run.top;
    lib_used += made;
    r->in = run.in;
    r->records += run.records;
    r->marks += run.marks;
    if (run.twice) note_damage(r, DAMAGE_SQUARE_TWICE);
    move_path[d] = run.last;
    if (made != 0) {
        new_below[d - 1] += made;
        r->counted_top = static_cast<int>(d - 1);
    }
}

// What a record's flags ask for once it is placed. A leaf with a sibling to
// follow, the commonest of them, remembers its depth and takes it back at
// once: the next record goes below its parent, and walk_stack is left as it
// was.
static inline void finish_record(read_state* r, std::uint8_t flags, int is_new) {
    if (flag_test(FLAG_COMMENT, flags)) read_record_comment(r, is_new);
    if (flag_test(FLAG_MARK, flags)) {
        if (is_new) r->marks++;
        else if (followed(r, is_new)) offer_mark(r);
    }
    constexpr std::uint8_t LEAF_WITH_SIBLING = FLAG_SIBLING | FLAG_LEAF;
    if ((flags & LEAF_WITH_SIBLING) == LEAF_WITH_SIBLING && r->depth_top < WALK_STACK_SIZE) {
        back_to_depth(r, static_cast<std::uint16_t>(r->depth - 1));
        place_leaf_run(r);
        return;
    }
    if (flag_test(FLAG_SIBLING, flags)) remember_depth(r);
    if (flag_test(FLAG_LEAF, flags) && r->depth_top > 0) back_to_depth(r, walk_stack[--r->depth_top] - 1);
}

// Flattened: every step, the pool's operations among them, is inlined here,
// which is what keeps read_state out of memory. A function of its own that
// starts on a cache line: inlined into its caller, the record loop ran a
// tenth faster or slower as code elsewhere in the program moved it.
[[gnu::flatten, gnu::noinline, gnu::aligned(64)]] static void read_records(lf_file* f) {
    read_state r{};
    lf_window w = lf_window_of(f);
    r.in = w.next;
    r.end = w.end;
    r.file = f;
    r.node = the_index;
    begin_made_by_read();
    std::uint32_t used_before = lib_used;
    for (int d = 0; d <= MAX_LINE; ++d) {
        reply_parent[d] = 0;
        new_below[d] = 0;
    }
    first_line_len = 0;
    comments_not_taken = marks_not_taken = comments_replaced = comments_joined = comments_cut = 0;
    pool_grown = 0;
    info_grown = 0;
    int pos = 0;
    int flags = 0;
    if (next_record(&r, &pos, &flags)) {
        r.records = 1;
        int is_new = place_first(&r, static_cast<std::uint8_t>(flags));
        for (;;) {
            if (flags & (FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT | FLAG_MARK))
                finish_record(&r, static_cast<std::uint8_t>(flags), is_new);
            if (!next_record(&r, &pos, &flags)) break;
            r.records++;
            is_new = place_later(&r, pos, static_cast<std::uint8_t>(flags));
        }
    }
    leave_depths(&r, r.depth, 0);
    end_made_by_read();
    if (lf_read_cut(f)) note_damage(&r, DAMAGE_TOO_BIG);
    if (lf_read_unfinished(f)) r.damage = DAMAGE_UNFINISHED;
    if (lf_read_failed(f)) r.damage = DAMAGE_READ_ERROR;
    std::snprintf(last_read.unfinished_copy, sizeof last_read.unfinished_copy, "%s",
                  lf_read_unfinished(f) ? lf_unfinished_copy(f) : "");
    // The disk's own words, as the stream had them from the failed read.
    std::snprintf(last_read.error, sizeof last_read.error, "%s", lf_read_failed(f) ? lf_error() : "");
    write_back(&r, used_before);
    if (pool_grown || info_grown) leave_room_after_growth();
    if (last_read.added != 0) ++lib_generation;
}

// ---------------------------------------------------------------------------
// After the records: the line and the cursor

// A merge that brought something new is a change, and the user is put on
// the first move it added. A load adds every record it reads.
static void line_to_first_added() {
    if (last_read.added == last_read.records_read) return;
    if (last_read.added != 0) modified = 1;
    if (last_read.first_added == 0) return;
    for (int k = 1; k <= first_line_len; ++k) move_path[k] = first_line[k];
    move_count = static_cast<std::uint16_t>(first_line_len);
    the_index = first_line[first_line_len];
    cursor_to_pos(lib_pool[the_index].pos);
}

int read_was_whole() {
    const read_report* r = &last_read;
    return r->skipped_moves == 0 && r->skipped_comments == 0 && r->skipped_damaged == 0 && r->read_damage == 0;
}

void read_library_stream(lf_file* f) {
    last_read = read_report{};
    last_read.opened = 1;
    lf_stamp(f, &last_read.date, &last_read.time);
    read_records(f);
    lf_close_read(f);
    line_to_root();
    line_to_first_added();
}

int read_library_file(const char* path) {
    lf_file* f = lf_open_read(path);
    if (f == nullptr) {
        last_read = read_report{};
        std::snprintf(last_read.error, sizeof last_read.error, "%s", lf_error());
        return 0;
    }
    read_library_stream(f);
    return 1;
}

void give_library_a_root() {
    if (the_index != 0) return;
    add_or_go(CENTRE_POS);
    modified = 0;
    cursor_to_pos(CENTRE_POS);
}

void load_library() {
    read_library_file(dat_path);
    give_library_a_root();
}
