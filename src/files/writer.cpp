// The library file writer and the save.
//
// A library file is a pre-order dump of two-byte records (pos, flags), each
// comment inline behind its record and padded to an even length. The writer
// walks iteratively on walk_stack and hands the bytes to the one lf stream
// a block at a time; a save goes through the platform's replace (atomic
// where the file's owner, mode and links allow it), so a failed save leaves
// the old NAME.DAT as it was.
#include "files/writer.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "state/state.h"
#include "files/names.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/dos.h"
#include "platform/lib_file.h"

// ---------------------------------------------------------------------------
// Byte output

// Set once any byte could not be handed to the stream; the rest of the walk
// still runs so the node flags end up as a full write leaves them.
static int write_failed = 0;

// Records are built here and handed to the stream a block at a time: a call
// per byte cost more than the record itself.
constexpr std::size_t BLOCK_SIZE = 8192;
constexpr std::size_t RECORD_MAX = 2 + COMMENT_MAX + 1;   // record, comment, pad
static std::uint8_t block[BLOCK_SIZE];
static std::size_t block_len = 0;
static lf_file* writing = nullptr;   // the stream write_tree writes to

// Kept out of put_record: once in 8 KiB of records, and put_record's own
// path stays short.
[[gnu::noinline]] static void flush_block() {
    if (block_len != 0 && !lf_write_block(writing, block, block_len)) write_failed = 1;
    block_len = 0;
}

// ---------------------------------------------------------------------------
// Records and comments

constexpr std::uint8_t END_MARK = 0x80;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
static_assert(std::endian::native == std::endian::little, "the comment scan reads words little-endian");

// The comment of a node in its stored form straight from info_area, end mark
// on its last byte, as long as load_comment would make it (up to the end
// mark, COMMENT_MAX bytes or info_next), padded to an even length. A comment
// with room behind it in the used region is copied at a fixed length and
// measured eight bytes at a time; out has room for RECORD_MAX bytes.
static inline std::uint8_t* put_comment_bytes(std::uint8_t* out, std::uint32_t offset) {
    const std::uint8_t* c = &info_area[offset];
    std::uint32_t len = 0;
    if (offset + COMMENT_MAX + 2 <= info_next) {
        std::memcpy(out, c, COMMENT_MAX);
        len = COMMENT_MAX;
        for (int k = 0; k < COMMENT_MAX; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, c + k, sizeof word);
            std::uint64_t marks = word & HIGH_BITS;
            if (marks == 0) continue;
            std::uint32_t at = static_cast<std::uint32_t>(k + std::countr_zero(marks) / 8 + 1);
            if (at < len) len = at;
            break;
        }
    } else {
        while (offset + len < info_next && len < COMMENT_MAX) {
            out[len] = c[len];
            ++len;
            if (c[len - 1] & END_MARK) break;
        }
    }
    out += len;
    if (len % 2 == 1) *out++ = 0x00;
    return out;
}

// The file-only flags are worked out in a local and stored back into the
// node only when they differ, as after an edit: a save of a library as it
// was read leaves the pool's cache lines clean.
static inline std::uint8_t* put_record(std::uint8_t* out, std::uint32_t node, int in_walk) {
    lib_node& n = lib_pool[node];
    std::uint8_t old_flags = n.flags;
    std::uint8_t pos = n.pos;
    std::uint32_t info = n.info;
    std::uint8_t flags = static_cast<std::uint8_t>(old_flags & ~(FLAG_SIBLING | FLAG_LEAF | FLAG_COMMENT));
    if (n.sibling != 0) flags |= FLAG_SIBLING;
    if (in_walk == 1 && n.child == 0) flags |= FLAG_LEAF;
    if (info != 0) flags |= FLAG_COMMENT;
    if (old_flags != flags) n.flags = flags;
    out[0] = pos;
    out[1] = flags;
    out += 2;
    if (info != 0) out = put_comment_bytes(out, info);
    return out;
}

// The comment the walk copied last, as the working copy the old walk through
// load_comment left behind it.
static void leave_last_comment(std::uint32_t node) {
    if (node != 0) load_comment(node, 0);
}

// ---------------------------------------------------------------------------
// The tree walk

// The walk writes into block through a local pointer and hands it on when
// fewer than RECORD_MAX bytes are left.
std::uint32_t write_tree(lf_file* f, std::uint16_t n) {
    writing = f;
    if (n > MAX_LINE) n = MAX_LINE;
    std::uint32_t count = 0;
    std::uint32_t last_commented = 0;
    std::uint8_t* out = &block[block_len];
    std::uint8_t* const full = &block[BLOCK_SIZE - RECORD_MAX];
    for (std::uint16_t i = 1; i <= n; i++) {
        if (out > full) {
            block_len = static_cast<std::size_t>(out - block);
            flush_block();
            out = block;
        }
        if (lib_pool[move_path[i]].info != 0) last_commented = move_path[i];
        out = put_record(out, move_path[i], 0);
        count++;
    }
    // A tree of at most 225 levels never fills walk_stack with pending
    // siblings; its bound only guards the array.
    int depth = 0;
    std::uint32_t first = n >= 1 ? lib_pool[move_path[n]].child : 0;
    for (std::uint32_t cur = first; cur != 0; cur = preorder_next(cur, &depth)) {
        if (out > full) {
            block_len = static_cast<std::size_t>(out - block);
            flush_block();
            out = block;
        }
        if (lib_pool[cur].info != 0) last_commented = cur;
        out = put_record(out, cur, 1);
        count++;
    }
    block_len = static_cast<std::size_t>(out - block);
    flush_block();
    leave_last_comment(last_commented);
    return count;
}

// ---------------------------------------------------------------------------
// Writing one file

write_report last_write{};

static int write_fails(std::uint16_t result) {
    last_write.result = result;
    last_write.changed = static_cast<std::uint16_t>(lf_changed());
    const char* reason = lf_error();
    std::snprintf(last_write.error, sizeof last_write.error, "%s", reason != nullptr ? reason : "");
    return 0;
}

// The data is reported as saved only once lf_commit says it is on disk.
static int write_file(std::uint16_t n, const char* path, int exclusive) {
    last_write = write_report{};
    lf_file* f = exclusive ? lf_open_new(path) : lf_open_replace(path);
    if (f == nullptr) return write_fails(WRITE_OPEN_FAILED);
    write_failed = 0;
    last_write.records = write_tree(f, n);
    int committed = lf_commit(f);
    if (!committed || write_failed) return write_fails(WRITE_FAILED);
    return 1;
}

int write_library_file(std::uint16_t n, const char* path) {
    return write_file(n, path, 0);
}

int write_new_library_file(std::uint16_t n, const char* path) {
    return write_file(n, path, 1);
}

// ---------------------------------------------------------------------------
// The library's file as the user knows it

static char known_path[NAME_SIZE] = "";   // the file the record below is of
static lf_identity known_file{};          // as it was read or last saved
constexpr int KNOWN_READ = 0;
constexpr int KNOWN_UNREAD = 1;           // it held bytes the load could not read
constexpr int KNOWN_PARTLY_READ = 2;      // the load left part of it out
static int known_unread = KNOWN_READ;

void remember_library_file() {
    std::snprintf(known_path, sizeof known_path, "%s", dat_path);
    lf_identity_of(dat_path, &known_file);
    known_unread = KNOWN_READ;
}

void note_unread_library_file() {
    if (known_file.exists && known_file.size > 0) known_unread = KNOWN_UNREAD;
}

void note_partly_read_library_file() {
    if (known_file.exists) known_unread = KNOWN_PARTLY_READ;
}

void note_library_file_merged(const lf_identity* before_read) {
    if (std::strcmp(known_path, dat_path) != 0) return;
    known_file = *before_read;
    known_unread = KNOWN_READ;
}

// What the save may replace: the file as the user knows it, or as the user
// agreed to overwrite it. The platform checks it again under the writers'
// lock, so a write in between fails the save instead of being lost.
static lf_identity agreed_file{};
static int agreed_known = 0;   // agreed_file holds something to check

// A symbolic link is written through only when the library was read through
// that very link; one put in its place later is replaced as a name.
static void expect_agreed_file() {
    int follow = known_file.link && agreed_file.link && known_file.link_device == agreed_file.link_device &&
                 known_file.link_inode == agreed_file.link_inode;
    lf_expect(agreed_known ? &agreed_file : nullptr, follow);
}

// A file of which nothing is known (a path set by hand) is written without
// a question.
int save_question() {
    agreed_known = std::strcmp(known_path, dat_path) == 0;
    if (!agreed_known) return SAVE_ASKS_NOTHING;
    lf_identity now;
    lf_identity_of(dat_path, &now);
    agreed_file = now;
    if (!lf_same_identity(&now, &known_file)) return SAVE_ASKS_CHANGED;
    if (known_unread == KNOWN_UNREAD) return SAVE_ASKS_UNREADABLE;
    if (known_unread == KNOWN_PARTLY_READ) return SAVE_ASKS_PARTLY_READ;
    return SAVE_ASKS_NOTHING;
}

// ---------------------------------------------------------------------------
// The save

static void delete_backup() {
    if (!file_exists(bak_path)) return;
    std::snprintf(last_write.backup_deleted, sizeof last_write.backup_deleted, "%s", bak_path);
    dos_delete_file(bak_path);
}

// Nothing written leaves modified set, so leaving the library still offers
// "Save data?". The backup goes only once the new file is safe.
int save_library_file() {
    expect_agreed_file();
    if (!write_library_file(1, dat_path)) {
        // The failed save's own traces on the old file are no other writer's.
        if (agreed_known && lf_old_file_touched() && lf_same_identity(&agreed_file, &known_file))
            lf_written_identity(&known_file);
        return 0;
    }
    std::snprintf(known_path, sizeof known_path, "%s", dat_path);
    lf_written_identity(&known_file);
    known_unread = KNOWN_READ;
    delete_backup();
    modified = 0;
    return 1;
}
