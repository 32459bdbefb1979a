#include "comments/store.h"

#include <cstring>

#include "library/pool.h"
#include "screen/panel.h"

constexpr std::uint8_t END_MARK = 0x80;

// ---------------------------------------------------------------- counters

void recount_info_free() {
    info_free = static_cast<std::uint16_t>(info_holes + INFO_SIZE + 1 - info_next);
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
// Bounded by the comment length and the arena so that a damaged run can
// never carry a scan outside either.
static std::uint16_t run_length(std::uint16_t offset) {
    std::uint16_t len = 0;
    while (offset + len <= INFO_SIZE && len < COMMENT_MAX) {
        ++len;
        if (info_area[offset + len - 1] & END_MARK) break;
    }
    return len;
}

void load_comment(std::uint16_t node, int convert) {
    comment_len = 0;
    std::uint16_t offset = lib_pool[node].info;
    if (offset == 0) return;
    std::uint16_t len = run_length(offset);
    for (std::uint16_t i = 0; i < len; ++i) comment_buf[i + 1] = info_area[offset + i];
    comment_len = len;
    if (!convert) return;
    flag_clear(END_MARK, &comment_buf[comment_len]);
    for (std::uint16_t i = 1; i <= comment_len; ++i) to_display_char(&comment_buf[i]);
}

static void buf_to_stored_form() {
    for (std::uint16_t i = 1; i <= comment_len; ++i) to_stored_char(&comment_buf[i]);
    flag_set(END_MARK, &comment_buf[comment_len]);
}

int store_comment(std::uint16_t node, int convert) {
    if (comment_len < 1 || comment_len > COMMENT_MAX) return 0;
    std::uint16_t offset = lib_pool[node].info;
    int append = offset == 0;
    if (append && info_next + comment_len > INFO_SIZE + 1) return 0;
    if (!append && offset + comment_len > INFO_SIZE + 1) return 0;
    if (convert) buf_to_stored_form();
    if (append) {
        offset = info_next;
        lib_pool[node].info = offset;
        info_next = static_cast<std::uint16_t>(info_next + comment_len);
    } else {
        info_holes = static_cast<std::uint16_t>(info_holes - comment_len);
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

void release_comment(std::uint16_t node, int clear) {
    std::uint16_t offset = lib_pool[node].info;
    if (offset == 0) return;
    std::uint16_t len = run_length(offset);
    for (std::uint16_t i = 0; i < len; ++i) info_area[offset + i] = 0;
    info_holes = static_cast<std::uint16_t>(info_holes + len);
    if (!clear) return;
    lib_pool[node].info = 0;
    pull_back_tail();
}

// ---------------------------------------------------------------- owners

// Node 1 is the root only while a library is in the pool.
static std::uint16_t walk_root() { return lib_used == 0 ? 0 : 1; }

std::uint16_t find_comment_owner(std::uint16_t offset) {
    int depth = 0;
    for (std::uint16_t cur = walk_root(); cur != 0; cur = preorder_next(cur, &depth))
        if (lib_pool[cur].info == offset) return cur;
    return 0;
}

// ---------------------------------------------------------------- compaction

// Owner of each run start, the first node in pre-order holding that offset,
// as find_comment_owner would find it. Runs are only ever moved to offsets
// below the scan position, and the scan never looks below itself again, so
// the table taken before the first move stays right for every later lookup.
static std::uint16_t owner_of[INFO_SIZE + 1];

static void build_owner_table() {
    for (std::uint16_t& o : owner_of) o = 0;
    int depth = 0;
    for (std::uint16_t cur = walk_root(); cur != 0; cur = preorder_next(cur, &depth)) {
        std::uint16_t offset = lib_pool[cur].info;
        if (offset != 0 && offset <= INFO_SIZE && owner_of[offset] == 0) owner_of[offset] = cur;
    }
}

// Slides the run starting at p down over the h-byte hole in front of it and
// returns the run's new last byte.
static std::uint16_t slide_run(std::uint16_t p, std::uint16_t h) {
    std::uint16_t e = p;
    while (e + 1 < info_next && !(info_area[e] & END_MARK)) ++e;
    std::uint16_t s = static_cast<std::uint16_t>(p - h);
    std::uint16_t owner = owner_of[p];
    if (owner != 0) lib_pool[owner].info = s;
    for (std::uint16_t i = p; i <= e; ++i) info_area[i - h] = info_area[i];
    for (std::uint16_t i = static_cast<std::uint16_t>(e - h + 1); i <= e; ++i) info_area[i] = 0;
    return static_cast<std::uint16_t>(e - h);
}

std::uint16_t compact_info_area(std::uint16_t need) {
    show_at(17, 50, "Garbage Collect - wait...");
    int table_built = 0;
    std::uint16_t p = 0;
    for (;;) {
        do ++p;
        while (p < info_next && info_area[p] != 0);
        if (p >= info_next) break;
        std::uint16_t s = p;
        do ++p;
        while (p < info_next && info_area[p] == 0);
        if (p >= info_next) break;
        std::uint16_t h = static_cast<std::uint16_t>(p - s);
        if (h >= need) return s;
        if (!table_built) {
            build_owner_table();
            table_built = 1;
        }
        p = slide_run(p, h);
    }
    while (info_next > 1 && info_area[info_next - 1] == 0) --info_next;
    info_holes = 0;
    return 0;
}
