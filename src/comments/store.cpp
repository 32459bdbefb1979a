#include "comments/store.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "changes/touched.h"
#include "library/pool.h"

constexpr std::uint8_t END_MARK = 0x80;

// ---------------------------------------------------------------------------
// Counters

void recount_info_free() {
    info_free = info_holes + info_size + 1 - info_next;
}

// The holes count as free but take no text of their own length; the tail
// does, once recount_info_free has run.
int store_needs_compaction(std::uint32_t length) {
    return info_free - info_holes < length;
}

// ---------------------------------------------------------------------------
// Character forms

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

// ---------------------------------------------------------------------------
// Runs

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
        touch_comment(node, nullptr, 0);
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
    touch_comment(node, &info_area[offset], len);
    for (std::uint32_t i = 0; i < len; ++i) info_area[offset + i] = 0;
    info_holes += len;
    if (!clear) return;
    lib_pool[node].info = 0;
    pull_back_tail();
}

// ---------------------------------------------------------------------------
// Owners

// Node 1 is the root only while a library is in the pool.
static std::uint32_t walk_root() { return lib_used == 0 ? 0 : 1; }

std::uint32_t find_comment_owner(std::uint32_t offset) {
    int depth = 0;
    for (std::uint32_t cur = walk_root(); cur != 0; cur = preorder_next(cur, &depth))
        if (lib_pool[cur].info == offset) return cur;
    return 0;
}

// ---------------------------------------------------------------------------
// Compaction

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

// Moves the bytes from..to-1 down by shift.
static void move_down(std::uint32_t from, std::uint32_t to, std::uint32_t shift) {
    if (to > from) std::memmove(&info_area[from - shift], &info_area[from], to - from);
}

// A run moves down by the holes in front of it, and a hole is a zero byte
// (no comment byte is zero), so the new offset of a run at `offset` is
// offset less the zero bytes before it. The zero bytes before each block of
// 32 are counted once, over the area as it is before anything moves, and
// each node's new offset is then found in one pass over the pool: no table
// per byte of the area, only a count per 32 of its bytes, scratch of one
// compaction.
constexpr std::uint32_t BLOCK = 32;
static std::uint32_t* zeros_before_block = nullptr;

// Bit 7 of every zero byte of a word.
static std::uint64_t zero_bytes(std::uint64_t w) { return ~(((w & ~HIGH_BITS) + ~HIGH_BITS) | w | ~HIGH_BITS); }

// How many bytes of a word have bit 7 set: a sum of the bytes by one
// multiplication (std::popcount is a library call on the baseline x86-64).
static std::uint32_t bytes_marked(std::uint64_t marks) {
    return static_cast<std::uint32_t>(((marks >> 7) * 0x0101010101010101ull) >> 56);
}

// Zero bytes in from..to-1, inside the used region (the area's slack lets
// the last word be read whole and cut).
static std::uint32_t zeros_between(std::uint32_t from, std::uint32_t to) {
    std::uint32_t zeros = 0;
    for (; from + 8 <= to; from = from + 8) zeros += bytes_marked(zero_bytes(eight_bytes_at(from)));
    if (from < to) {
        std::uint64_t in_range = ~std::uint64_t{0} >> (8 * (8 - (to - from)));
        zeros += bytes_marked(zero_bytes(eight_bytes_at(from)) & in_range);
    }
    return zeros;
}

// Counts the zero bytes by block; returns the first run start with `need`
// zero bytes in front of it (the first run a compaction for `need` leaves
// where it is), info_next when there is none, and 0 when the counts could
// not be had.
static std::uint32_t count_zeros_by_block(std::uint32_t need) {
    std::uint32_t blocks = info_next / BLOCK + 1;   // and one entry more: the count of all
    zeros_before_block = static_cast<std::uint32_t*>(std::malloc((std::size_t{blocks} + 1) * sizeof *zeros_before_block));
    if (zeros_before_block == nullptr) return 0;
    std::uint32_t kept = info_next;
    std::uint32_t zeros = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        zeros_before_block[b] = zeros;
        std::uint32_t from = b == 0 ? 1 : b * BLOCK;
        std::uint32_t to = (b + 1) * BLOCK < info_next ? (b + 1) * BLOCK : info_next;
        if (from >= to) continue;
        std::uint32_t in_block = zeros_between(from, to);
        if (kept == info_next && zeros < need && zeros + in_block >= need) {
            std::uint32_t z = from;   // the need-th zero byte
            for (std::uint32_t seen = zeros; seen + (info_area[z] == 0) < need; ++z) seen += info_area[z] == 0;
            kept = skip_hole_bytes(z);
        }
        zeros += in_block;
    }
    zeros_before_block[blocks] = zeros;
    return kept;
}

// Every node holding a run from `first` up to (not including) `kept` gets
// its run's new offset. Under the pool's invariants only a node that holds
// a run has an offset; the nodes above lib_top never held one.
static void move_offsets(std::uint32_t first, std::uint32_t kept) {
    for (std::uint32_t n = 1; n <= lib_top; ++n) {
        std::uint32_t offset = lib_pool[n].info;
        if (offset < first || offset >= kept) continue;
        std::uint32_t block = offset / BLOCK;
        std::uint32_t zeros = zeros_before_block[block];
        // Most blocks hold no hole at all.
        if (zeros_before_block[block + 1] != zeros) zeros += zeros_between(block == 0 ? 1 : block * BLOCK, offset);
        lib_pool[n].info = offset - zeros;
    }
}

// Slides runs towards offset 1, each over the holes in front of it, until a
// hole of `need` bytes lies in front of the next run or the used region
// ends. The nodes learn their new offsets first, from the zero bytes in
// front of their runs; then the runs move. Runs that lie side by side move
// by the same amount, so each stretch between two holes (a stretch has no
// zero byte) is one memmove; the bytes the moves leave behind are cleared
// once, at the end. Nothing reads them before.
std::uint32_t compact_info_area(std::uint32_t need) {
    std::uint32_t w = skip_run_bytes(1);          // start of the first hole
    std::uint32_t p = skip_hole_bytes(w);         // start of the run behind it
    std::uint32_t kept = p;                       // the first run that stays
    if (p < info_next && p - w < need) {
        kept = count_zeros_by_block(need);
        if (kept == 0) return w;   // no memory: nothing moves
        move_offsets(p, kept);
        std::free(zeros_before_block);
        zeros_before_block = nullptr;
    }
    std::uint32_t moved_end = w;                  // end of the last stretch moved, before its move
    while (p < kept) {
        std::uint32_t e = skip_run_bytes(p);
        move_down(p, e, p - w);
        w = w + (e - p);
        moved_end = e;
        p = skip_hole_bytes(e);
    }
    if (moved_end > w) std::memset(&info_area[w], 0, moved_end - w);
    if (p < info_next) return w;
    while (info_next > 1 && info_area[info_next - 1] == 0) --info_next;
    info_holes = 0;
    return 0;
}
