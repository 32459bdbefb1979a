#include "comments/store.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "library/pool.h"
#include "screen/panel.h"

constexpr std::uint8_t END_MARK = 0x80;

// ---------------------------------------------------------------- counters

void recount_info_free() {
    info_free = info_holes + info_size + 1 - info_next;
}

// ---------------------------------------------------------------- character forms

// The six national letters: display code (code page 437) and stored code.
struct letter_code {
    std::uint8_t display;
    std::uint8_t stored;
};

static const letter_code letters[6] = {
    {132, 123}, {134, 125}, {142, 91}, {143, 93}, {148, 124}, {153, 92},
};

void to_stored_char(std::uint8_t* c) {
    for (const letter_code& l : letters) {
        if (*c == l.display) {
            *c = l.stored;
            return;
        }
    }
}

void to_display_char(std::uint8_t* c) {
    for (const letter_code& l : letters) {
        if (*c == l.stored) {
            *c = l.display;
            return;
        }
    }
}

void fold_case(char* text) {
    for (; *text != 0; ++text) {
        std::uint8_t c = static_cast<std::uint8_t>(*text);
        if (c == 132)
            c = 142;
        else if (c == 134)
            c = 143;
        else if (c == 148)
            c = 153;
        else if (c >= 97 && c <= 122)
            c = static_cast<std::uint8_t>(c - 32);
        *text = static_cast<char>(c);
    }
}

// ---------------------------------------------------------------- runs

// Length of the run starting at offset, up to and including its end mark.
// Bounded by the comment length and the used region so that a damaged run
// can never carry a scan outside either.
static std::uint32_t run_length(std::uint32_t offset) {
    std::uint32_t len = 0;
    while (offset + len < info_next && len < COMMENT_MAX) {
        ++len;
        if (info_area[offset + len - 1] & END_MARK) break;
    }
    return len;
}

void load_comment(std::uint32_t node, int convert) {
    comment_len = 0;
    std::uint32_t offset = lib_pool[node].info;
    if (offset == 0) return;
    std::uint32_t len = run_length(offset);
    for (std::uint32_t i = 0; i < len; ++i) comment_buf[i + 1] = info_area[offset + i];
    comment_len = len;
    if (!convert) return;
    flag_clear(END_MARK, &comment_buf[comment_len]);
    for (std::uint32_t i = 1; i <= comment_len; ++i) to_display_char(&comment_buf[i]);
}

static void buf_to_stored_form() {
    for (std::uint32_t i = 1; i <= comment_len; ++i) to_stored_char(&comment_buf[i]);
    flag_set(END_MARK, &comment_buf[comment_len]);
}

int store_comment(std::uint32_t node, int convert) {
    if (comment_len < 1 || comment_len > COMMENT_MAX) return 0;
    std::uint32_t offset = lib_pool[node].info;
    int append = offset == 0;
    if (append && info_next + comment_len > info_size + 1) return 0;
    if (!append && offset + comment_len > info_size + 1) return 0;
    if (convert) buf_to_stored_form();
    if (append) {
        offset = info_next;
        lib_pool[node].info = offset;
        info_next += comment_len;
    } else {
        info_holes -= comment_len;
    }
    std::memcpy(&info_area[offset], &comment_buf[1], comment_len);
    return 1;
}

// Holes right in front of info_next go back to the free tail.
static void pull_back_tail() {
    while (info_next >= 2 && info_area[info_next - 1] == 0) {
        --info_next;
        --info_holes;
    }
}

void release_comment(std::uint32_t node, int clear) {
    std::uint32_t offset = lib_pool[node].info;
    if (offset == 0) return;
    std::uint32_t len = run_length(offset);
    for (std::uint32_t i = 0; i < len; ++i) info_area[offset + i] = 0;
    info_holes += len;
    if (!clear) return;
    lib_pool[node].info = 0;
    pull_back_tail();
}

// ---------------------------------------------------------------- owners

// Node 1 is the root only while a library is in the pool.
static std::uint32_t walk_root() { return lib_used == 0 ? 0 : 1; }

std::uint32_t find_comment_owner(std::uint32_t offset) {
    int depth = 0;
    for (std::uint32_t cur = walk_root(); cur != 0; cur = preorder_next(cur, &depth))
        if (lib_pool[cur].info == offset) return cur;
    return 0;
}

// ---------------------------------------------------------------- compaction

// Owner of each run start: under the pool's invariants exactly one node holds
// a run's offset, so one linear scan of the pool finds the node the pre-order
// walk of find_comment_owner would. Runs are only ever moved to offsets below
// the scan position, and the scan never looks below itself again, so the
// table taken before the first move stays right for every later lookup.
//
// The table is scratch of one compaction, sized by the used region and given
// back when it is done, so a large comment area does not carry four bytes of
// table for each of its bytes. It is not cleared: an entry is believed only
// while it names a node that holds the offset, and every run start a node
// holds is written by the scan, which covers the nodes up to the pool's
// high-water mark, the only ones that ever held one.
static std::uint32_t* owner_of = nullptr;

// Downwards, so that the lowest node holding an offset is the one kept;
// nodes without a comment all write entry 0, which no run starts at. 0 when
// the table could not be had: the compaction then moves nothing.
static int build_owner_table() {
    owner_of = static_cast<std::uint32_t*>(std::malloc(std::size_t{info_next} * sizeof *owner_of));
    if (owner_of == nullptr) return 0;
    for (std::uint32_t n = lib_top; n >= 1; --n) {
        std::uint32_t offset = lib_pool[n].info;
        owner_of[offset < info_next ? offset : 0] = n;
    }
    return 1;
}

static void drop_owner_table() {
    std::free(owner_of);
    owner_of = nullptr;
}

static std::uint32_t owner_at(std::uint32_t offset) {
    std::uint32_t n = owner_of[offset];
    return n >= 1 && n <= lib_top && lib_pool[n].info == offset ? n : 0;
}

// The scans below look at eight bytes at a time, the first byte in memory
// as the lowest in the word: a compaction may cross the whole area.
static_assert(std::endian::native == std::endian::little, "the compaction's scans read words little-endian");

static std::uint64_t eight_bytes_at(std::uint32_t p) {
    std::uint64_t word;
    std::memcpy(&word, &info_area[p], sizeof word);
    return word;
}

// Index (0..7) of the first byte in memory among those with a bit in mask;
// mask is not 0.
static int first_byte_of(std::uint64_t mask) { return std::countr_zero(mask) / 8; }

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

// The first byte at or after p that is zero, or info_next.
static std::uint32_t skip_run_bytes(std::uint32_t p) {
    for (; p + 8 <= info_next; p = p + 8) {
        std::uint64_t w = eight_bytes_at(p);
        std::uint64_t zero = ~(((w & ~HIGH_BITS) + ~HIGH_BITS) | w | ~HIGH_BITS);   // bit 7 of each zero byte
        if (zero != 0) return p + first_byte_of(zero);
    }
    while (p < info_next && info_area[p] != 0) ++p;
    return p;
}

// The first byte at or after p that is not zero, or info_next.
static std::uint32_t skip_hole_bytes(std::uint32_t p) {
    for (; p + 8 <= info_next; p = p + 8) {
        std::uint64_t w = eight_bytes_at(p);
        if (w != 0) return p + first_byte_of(w);
    }
    while (p < info_next && info_area[p] == 0) ++p;
    return p;
}

// The first byte at or after p with the end mark, or the last byte of the
// used region when none is.
static std::uint32_t find_end_mark(std::uint32_t p) {
    for (; p + 8 <= info_next; p = p + 8) {
        std::uint64_t marks = eight_bytes_at(p) & HIGH_BITS;
        if (marks != 0) return p + first_byte_of(marks);
    }
    while (p + 1 < info_next && !(info_area[p] & END_MARK)) ++p;
    return p;
}

// Moves the bytes from..to-1 down by shift.
static void move_down(std::uint32_t from, std::uint32_t to, std::uint32_t shift) {
    if (to > from) std::memmove(&info_area[from - shift], &info_area[from], to - from);
}

// Slides runs towards offset 1 one at a time, each over the hole in front of
// it, until a hole of `need` bytes lies in front of the next run or the used
// region ends. One pass with a write pointer w: every run found is given its
// place at w, and the bytes w..p-1 are the hole grown so far. Runs that lie
// side by side move by the same amount, so they are copied together, one
// memmove for each stretch between two holes; the bytes the moves leave
// behind are cleared once, at the end. Nothing reads them before.
std::uint32_t compact_info_area(std::uint32_t need) {
    show_at(17, 50, "Garbage Collect - wait...");
    std::uint32_t w = skip_run_bytes(1);          // start of the first hole
    std::uint32_t p = skip_hole_bytes(w);         // start of the run behind it
    std::uint32_t stretch = p;                    // runs stretch..stretch_end-1 are placed, not yet copied
    std::uint32_t stretch_end = p;
    std::uint32_t shift = p - w;
    int table_built = 0;
    while (p < info_next && p - w < need) {
        if (!table_built) {
            if (!build_owner_table()) break;
            table_built = 1;
        }
        std::uint32_t e = find_end_mark(p);
        std::uint32_t owner = owner_at(p);
        if (owner != 0) lib_pool[owner].info = w;
        w = w + (e - p + 1);
        stretch_end = e + 1;
        p = stretch_end;
        if (p < info_next && info_area[p] == 0) {   // a hole behind the run ends the stretch
            p = skip_hole_bytes(p);
            move_down(stretch, stretch_end, shift);
            stretch = p;
            shift = p - w;
        }
    }
    drop_owner_table();
    move_down(stretch, stretch_end, shift);
    if (stretch_end > w) std::memset(&info_area[w], 0, stretch_end - w);
    if (p < info_next) return w;
    while (info_next > 1 && info_area[info_next - 1] == 0) --info_next;
    info_holes = 0;
    return 0;
}
