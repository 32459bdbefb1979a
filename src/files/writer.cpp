// The library file writer and the save.
//
// A library file is a pre-order dump of two-byte records (pos, flags), each
// comment inline behind its record and padded to an even length. The writer
// walks iteratively on walk_stack and hands the bytes to the one lf stream
// a block at a time; a save goes through the platform's replace (atomic
// where the file's owner, mode and links allow it), so a failed save leaves
// the old NAME.DAT as it was.
#include "files/writer.h"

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

// The comment in its stored form, end mark on its last byte, padded to an
// even length.
static void put_comment_bytes(std::uint32_t node) {
    load_comment(node, 0);
    std::memcpy(&block[block_len], &comment_buf[1], comment_len);
    block_len += comment_len;
    if (comment_len % 2 == 1) block[block_len++] = 0x00;
}

static void put_record(std::uint32_t node, int in_walk) {
    if (BLOCK_SIZE - block_len < RECORD_MAX) flush_block();
    lib_node& n = lib_pool[node];
    if (n.sibling != 0) flag_set(FLAG_SIBLING, &n.flags);
    else flag_clear(FLAG_SIBLING, &n.flags);
    if (in_walk == 1 && n.child == 0) flag_set(FLAG_LEAF, &n.flags);
    else flag_clear(FLAG_LEAF, &n.flags);
    if (n.info != 0) flag_set(FLAG_COMMENT, &n.flags);
    else flag_clear(FLAG_COMMENT, &n.flags);
    block[block_len++] = n.pos;
    block[block_len++] = n.flags;
    if (flag_test(FLAG_COMMENT, n.flags)) put_comment_bytes(node);
}

// ---------------------------------------------------------------------------
// The tree walk

std::uint32_t write_tree(lf_file* f, std::uint16_t n) {
    writing = f;
    if (n > MAX_LINE) n = MAX_LINE;
    std::uint32_t count = 0;
    for (std::uint16_t i = 1; i <= n; i++) {
        put_record(move_path[i], 0);
        count++;
    }
    // A tree of at most 225 levels never fills walk_stack with pending
    // siblings; its bound only guards the array.
    int depth = 0;
    std::uint32_t first = n >= 1 ? lib_pool[move_path[n]].child : 0;
    for (std::uint32_t cur = first; cur != 0; cur = preorder_next(cur, &depth)) {
        put_record(cur, 1);
        count++;
    }
    flush_block();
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
