// The journal's format, its checks, its replay and the session that writes
// it; the file itself goes through platform/journal_file.h.
#include "undo/journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "comments/marks.h"
#include "comments/store.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/journal_file.h"
#include "platform/lib_file.h"
#include "platform/whole_file.h"
#include "state/state.h"

// ---------------------------------------------------------------------------
// Bytes

std::uint64_t journal_checksum(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void journal_time_text(std::int64_t when, char* out, std::size_t size) {
    std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr || std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &local) == 0)
        std::snprintf(out, size, "?");
}

// A growing buffer of little-endian fields.
struct byte_out {
    std::uint8_t* data;
    std::size_t size;
    std::size_t capacity;
    int failed;
};

static void put_reserve(byte_out* o, std::size_t more) {
    if (o->failed || o->size + more <= o->capacity) return;
    std::size_t capacity = o->capacity < 256 ? 256 : o->capacity;
    while (capacity < o->size + more) capacity *= 2;
    void* grown = std::realloc(o->data, capacity);
    if (grown == nullptr) {
        o->failed = 1;
        return;
    }
    o->data = static_cast<std::uint8_t*>(grown);
    o->capacity = capacity;
}

static void put_bytes(byte_out* o, const void* p, std::size_t n) {
    put_reserve(o, n);
    if (o->failed) return;
    std::memcpy(o->data + o->size, p, n);
    o->size += n;
}

static void put_u8(byte_out* o, std::uint8_t v) { put_bytes(o, &v, 1); }
static void put_u16(byte_out* o, std::uint16_t v) { put_bytes(o, &v, 2); }
static void put_u32(byte_out* o, std::uint32_t v) { put_bytes(o, &v, 4); }
static void put_u64(byte_out* o, std::uint64_t v) { put_bytes(o, &v, 8); }

static std::uint16_t get16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
static std::uint32_t get32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
static std::uint64_t get64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// ---------------------------------------------------------------------------
// Header and records

static const char MAGIC[8] = {'T', 'V', 'R', 'K', 'J', 'N', 'L', '1'};
constexpr std::size_t RECORD_HEAD = 4 + 4 + 8;   // payload length, sequence, time
constexpr std::size_t RECORD_TAIL = 8;           // checksum
constexpr std::uint32_t PAYLOAD_MAX = 0x7FFFFFFF;

constexpr std::uint8_t J_ADD = 1;          // the line to the move added, then its comment when it came with one (as J_COMMENT's)
constexpr std::uint8_t J_DELETE = 2;       // the line to the move deleted
constexpr std::uint8_t J_COMMENT = 3;      // the line, then the text (length, stored form)
constexpr std::uint8_t J_MARK = 4;         // the line, then 1 set or 0 cleared
constexpr std::uint8_t J_CLEAR_MARKS = 5;  // the line below which the marks went
constexpr std::uint8_t J_UNDO = 6;
constexpr std::uint8_t J_REDO = 7;
constexpr std::uint8_t J_LIBRARY = 8;      // the line, then the whole library as its file holds it

struct journal_base {
    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t size;
    std::uint64_t checksum;
};

static void header_bytes(byte_out* o, const char* library, const journal_base* base) {
    put_bytes(o, MAGIC, sizeof MAGIC);
    std::size_t path_len = std::strlen(library);
    if (path_len > 4000) path_len = 4000;
    put_u64(o, base->device);
    put_u64(o, base->inode);
    put_u64(o, static_cast<std::uint64_t>(base->size));
    put_u64(o, base->checksum);
    put_u64(o, static_cast<std::uint64_t>(std::time(nullptr)));
    put_u16(o, static_cast<std::uint16_t>(path_len));
    put_bytes(o, library, path_len);
    if (!o->failed) put_u64(o, journal_checksum(o->data, o->size));
}

// The header's fields; its length, or 0 when it is no sound header.
static std::size_t read_header(const std::uint8_t* p, std::size_t size, journal_base* base, char* path,
                               std::size_t path_size) {
    constexpr std::size_t FIXED = 8 + 5 * 8 + 2;
    if (size < FIXED + 8 || std::memcmp(p, MAGIC, sizeof MAGIC) != 0) return 0;
    std::size_t path_len = get16(p + FIXED - 2);
    std::size_t length = FIXED + path_len + 8;
    if (size < length || get64(p + length - 8) != journal_checksum(p, length - 8)) return 0;
    base->device = get64(p + 8);
    base->inode = get64(p + 16);
    base->size = static_cast<std::int64_t>(get64(p + 24));
    base->checksum = get64(p + 32);
    std::size_t n = path_len < path_size - 1 ? path_len : path_size - 1;
    std::memcpy(path, p + FIXED, n);
    path[n] = '\0';
    return length;
}

static void record_bytes(byte_out* o, std::uint32_t sequence, const byte_out* payload) {
    std::size_t start = o->size;
    put_u32(o, static_cast<std::uint32_t>(payload->size));
    put_u32(o, sequence);
    put_u64(o, static_cast<std::uint64_t>(std::time(nullptr)));
    put_bytes(o, payload->data, payload->size);
    if (!o->failed) put_u64(o, journal_checksum(o->data + start, o->size - start));
}

// ---------------------------------------------------------------------------
// What the file holds now

static int base_of(const char* library, journal_base* base, char* error, std::size_t error_size) {
    lf_identity id;
    lf_identity_of(library, &id);
    whole_file file{};
    const char* why = "";
    if (!id.exists || !whole_file_read(library, LF_READ_LIMIT, &file, &why)) {
        std::snprintf(error, error_size, "%s", id.exists ? why : "the library file is not there");
        return 0;
    }
    base->device = id.device;
    base->inode = id.inode;
    base->size = id.size;
    base->checksum = journal_checksum(reinterpret_cast<const std::uint8_t*>(file.data), file.size);
    whole_file_free(&file);
    return 1;
}

// ---------------------------------------------------------------------------
// Finding and checking a journal

static void check_records(journal_found* f) {
    std::size_t at = f->records_start;
    while (at < f->size) {
        std::size_t left = f->size - at;
        std::uint32_t length = left >= 4 ? get32(f->data + at) : 0;
        std::size_t whole = RECORD_HEAD + std::size_t{length} + RECORD_TAIL;
        int fits = left >= RECORD_HEAD && length <= PAYLOAD_MAX && whole <= left;
        int sound = fits && get64(f->data + at + whole - 8) == journal_checksum(f->data + at, whole - 8) &&
                    get32(f->data + at + 4) == f->records;
        if (!sound) {
            // A record cut off by the end of the file, or the last one and
            // unsound, was being written when the writer stopped; anything
            // unsound before the end is damage.
            if (!fits || whole == left) {
                f->torn_bytes = left;
                break;
            }
            f->state = JOURNAL_DAMAGED;
            return;
        }
        std::int64_t t = static_cast<std::int64_t>(get64(f->data + at + 8));
        if (f->records == 0) f->first_time = t;
        f->last_time = t;
        ++f->records;
        at += whole;
    }
    f->records_end = at;
    f->state = f->records ? JOURNAL_CHANGES : JOURNAL_CLEAN;
}

static void check_journal(const char* library, journal_found* f) {
    journal_base base{};
    std::size_t header = read_header(f->data, f->size, &base, f->belongs_to, sizeof f->belongs_to);
    if (header == 0) {
        f->state = JOURNAL_DAMAGED;
        return;
    }
    f->records_start = header;
    journal_base now{};
    if (!base_of(library, &now, f->error, sizeof f->error)) {
        f->state = JOURNAL_OTHER_VERSION;
        return;
    }
    int same_name = std::strcmp(f->belongs_to, library) == 0;
    int same_file = base.device == now.device && base.inode == now.inode;
    if (!same_name && !same_file) {
        f->state = JOURNAL_OTHER_FILE;
        return;
    }
    if (base.checksum != now.checksum || base.size != now.size) {
        f->state = JOURNAL_OTHER_VERSION;
        return;
    }
    check_records(f);
}

void journal_find(const char* library, journal_found* f) {
    *f = journal_found{};
    for (int in_state = 0; in_state < 2; ++in_state) {
        if (!jf_journal_name(library, in_state, 0, f->path, sizeof f->path)) continue;
        // A link at the journal's name is no journal of ours: the journal
        // written then went to the state directory.
        lf_identity id;
        lf_identity_of(f->path, &id);
        if (id.exists && !id.link) break;
        f->path[0] = '\0';
    }
    if (f->path[0] == '\0') return;
    if (jf_in_use(f->path)) {
        f->state = JOURNAL_IN_USE;
        return;
    }
    whole_file file{};
    const char* why = "";
    if (!whole_file_read(f->path, std::size_t{1} << 32, &file, &why)) {
        f->state = JOURNAL_UNREADABLE;
        std::snprintf(f->error, sizeof f->error, "%s", why);
        return;
    }
    f->data = reinterpret_cast<std::uint8_t*>(file.data);
    f->size = file.size;
    check_journal(library, f);
}

void journal_release(journal_found* f) {
    std::free(f->data);
    f->data = nullptr;
    f->size = 0;
}

int journal_remove_found(const journal_found* f) { return jf_remove(f->path); }

int journal_set_aside(journal_found* f, char* where, std::size_t size) {
    if (!jf_aside_name(f->path, where, size)) return 0;
    return jf_move(f->path, where);
}

// ---------------------------------------------------------------------------
// The session

// The journal's file is made with the first change after the library was
// opened or saved, and goes again with the save: a library without changes
// to lose has none. Its header is taken when the session or the save
// begins, from the file as it is then.
static int handle = JF_FAILED;
static int enabled = 0;           // a session is on: changes are written down
static int broken = 0;            // a write failed: nothing more is written until a save
static int replaying = 0;
static char journal_file_path[4096] = "";
static char library_path[4096] = "";
static journal_base base{};
static int have_base = 0;
static std::uint32_t sequence = 0;

int journal_active() { return enabled && !broken; }
const char* journal_path() { return journal_file_path; }

static void note_no_journal(const char* why) {
    char note[PANE_NOTE_MAX + 1];
    std::snprintf(note, sizeof note, "No journal (%s): changes live in memory only until saved", why);
    set_pane_note(note);
}

// The file as it is now is what the journal's records go on top of.
static void take_base() {
    char error[160];
    have_base = base_of(library_path, &base, error, sizeof error);
    sequence = 0;
}

// Beside the library, else in the state directory: the first place that
// takes the file with its header.
static int make_file_in(int in_state) {
    if (!jf_journal_name(library_path, in_state, 1, journal_file_path, sizeof journal_file_path)) return 0;
    handle = jf_open(journal_file_path);
    if (handle < 0) return 0;
    byte_out o{};
    header_bytes(&o, library_path, &base);
    int ok = !o.failed && jf_rewrite(handle, o.data, o.size);
    std::free(o.data);
    if (ok) return 1;
    jf_close(handle);
    handle = JF_FAILED;
    jf_remove(journal_file_path);
    return 0;
}

// Before the first record: the file, with its header.
static int make_file() {
    if (!have_base) {
        note_no_journal("the library file could not be read");
        return 0;
    }
    for (int in_state = 0; in_state < 2; ++in_state) {
        if (make_file_in(in_state)) return 1;
        if (handle == JF_IN_USE) {
            handle = JF_FAILED;
            note_no_journal("another editor has this library open");
            return 0;
        }
    }
    note_no_journal(jf_error());
    return 0;
}

static int switched_off = 0;

void journal_switch_off() { switched_off = 1; }

int journal_begin(const char* library, const journal_found* continuing) {
    journal_end(0);
    if (switched_off) return 0;
    std::snprintf(library_path, sizeof library_path, "%s", library);
    enabled = 1;
    broken = 0;
    if (continuing == nullptr) {
        take_base();
        history_new_epoch();
        return have_base;
    }
    std::snprintf(journal_file_path, sizeof journal_file_path, "%s", continuing->path);
    handle = jf_open(journal_file_path);
    sequence = continuing->records;
    have_base = 1;
    if (handle < 0) {
        note_no_journal(handle == JF_IN_USE ? "another editor has this library open" : jf_error());
        broken = 1;
        return 0;
    }
    // A torn tail is not left under the records that follow.
    if (continuing->torn_bytes != 0) {
        byte_out o{};
        put_bytes(&o, continuing->data, continuing->records_end);
        if (o.failed || !jf_rewrite(handle, o.data, o.size)) broken = 1;
        std::free(o.data);
    }
    return !broken;
}

static void append_record(const byte_out* payload) {
    if (!journal_active() || replaying) return;
    if (handle < 0 && !make_file()) {
        broken = 1;
        return;
    }
    byte_out o{};
    record_bytes(&o, sequence, payload);
    int ok = !o.failed && jf_append(handle, o.data, o.size);
    std::free(o.data);
    if (ok) {
        ++sequence;
        return;
    }
    broken = 1;
    char note[PANE_NOTE_MAX + 1];
    std::snprintf(note, sizeof note, "Journal not written (%s): this change and the next live in memory only until saved",
                  jf_error());
    set_pane_note(note);
}

static void payload_line(byte_out* o, std::uint8_t kind, const std::uint8_t* squares, int length) {
    put_u8(o, kind);
    put_u8(o, static_cast<std::uint8_t>(length));
    put_bytes(o, squares, static_cast<std::size_t>(length));
}

static void payload_current_line(byte_out* o, std::uint8_t kind) {
    std::uint8_t squares[MAX_LINE];
    for (int k = 1; k <= move_count; ++k) squares[k - 1] = lib_pool[move_path[k]].pos;
    payload_line(o, kind, squares, move_count);
}

// The whole library, as the writer writes its file, after the current line.
static void payload_library(byte_out* o) {
    payload_current_line(o, J_LIBRARY);
    std::uint8_t kept_buf[COMMENT_MAX + 1];
    std::uint16_t kept_len = comment_len;
    std::memcpy(kept_buf, comment_buf, sizeof kept_buf);
    std::size_t room = 4 * std::size_t{lib_used} + 2 * std::size_t{info_next} + 64;
    put_reserve(o, room);
    if (o->failed) return;
    lf_file* f = lf_open_write_memory(o->data + o->size, room);
    if (f == nullptr) {
        o->failed = 1;
        return;
    }
    if (lib_used != 0) write_tree(f, 1);
    if (!lf_commit(f)) o->failed = 1;
    else o->size += lf_memory_size(f);
    std::memcpy(comment_buf, kept_buf, sizeof kept_buf);
    comment_len = kept_len;
}

static void write_library_record() {
    byte_out o{};
    payload_library(&o);
    if (o.failed) {
        broken = 1;
        set_pane_note("Journal not written (no memory for the library's copy): changes live in memory only until saved");
    } else {
        append_record(&o);
    }
    std::free(o.data);
    history_new_epoch();
}

// The current move's comment in stored form after its length (0: none);
// the working copy of a comment is left as it was.
static void put_current_comment(byte_out* o) {
    if (the_index == 0 || lib_pool[the_index].info == 0) {
        put_u8(o, 0);
        return;
    }
    std::uint8_t kept_buf[COMMENT_MAX + 1];
    std::uint16_t kept_len = comment_len;
    std::memcpy(kept_buf, comment_buf, sizeof kept_buf);
    load_comment(the_index, 0);
    put_u8(o, static_cast<std::uint8_t>(comment_len));
    put_bytes(o, &comment_buf[1], comment_len);
    std::memcpy(comment_buf, kept_buf, sizeof kept_buf);
    comment_len = kept_len;
}

void journal_step(int kind) {
    if (!journal_active() || replaying) return;
    if (kind == STEP_MERGE) {
        write_library_record();
        return;
    }
    byte_out o{};
    int before_len = 0;
    const std::uint8_t* before = history_line_before(&before_len);
    switch (kind) {
    case STEP_ADD:
        payload_current_line(&o, J_ADD);
        // A move that came with its comment (the engine's) carries it.
        if (the_index != 0 && lib_pool[the_index].info != 0) put_current_comment(&o);
        break;
    case STEP_DELETE: payload_line(&o, J_DELETE, before, before_len); break;
    case STEP_COMMENT:
        payload_current_line(&o, J_COMMENT);
        put_current_comment(&o);
        break;
    case STEP_MARK:
        payload_current_line(&o, J_MARK);
        put_u8(&o, the_index != 0 && is_marked(the_index) ? 1 : 0);
        break;
    case STEP_CLEAR_MARKS: payload_current_line(&o, J_CLEAR_MARKS); break;
    default: std::free(o.data); write_library_record(); return;
    }
    append_record(&o);
    std::free(o.data);
}

void journal_undo_redo(const undo_report* report) {
    if (!journal_active() || replaying) return;
    if (report->outcome != UNDO_DONE && report->outcome != REDO_DONE) return;
    if (!report->same_epoch) {
        write_library_record();
        return;
    }
    byte_out o{};
    put_u8(&o, report->outcome == UNDO_DONE ? J_UNDO : J_REDO);
    append_record(&o);
    std::free(o.data);
}

static void close_and_remove() {
    if (handle < 0) return;
    jf_close(handle);
    handle = JF_FAILED;
    jf_remove(journal_file_path);
}

void journal_saved() {
    if (!enabled) return;
    close_and_remove();
    broken = 0;
    take_base();
    history_new_epoch();
}

static int keep_at_end = 0;

void journal_keep() { keep_at_end = 1; }

void journal_end(int keep) {
    if (!keep && !keep_at_end) close_and_remove();
    keep_at_end = 0;
    jf_close(handle);
    handle = JF_FAILED;
    enabled = 0;
}

// ---------------------------------------------------------------------------
// Replay

static int replay_one(std::uint8_t kind, const std::uint8_t* p, std::size_t size) {
    if (kind == J_UNDO) return history_undo().outcome == UNDO_DONE;
    if (kind == J_REDO) return history_redo().outcome == REDO_DONE;
    if (size < 2) return 0;
    int length = p[1];
    if (size < 2u + static_cast<std::size_t>(length)) return 0;
    const std::uint8_t* squares = p + 2;
    const std::uint8_t* rest = p + 2 + length;
    std::size_t rest_size = size - 2 - static_cast<std::size_t>(length);
    if (kind == J_LIBRARY) {
        lib_reset();
        // Not the file's library: undone back to it, it is still changed.
        modified = 1;
        lf_file* f = lf_open_read_memory(rest, rest_size);
        if (f == nullptr) return 0;
        read_library_stream(f);
        give_library_a_root();
        history_forget();
        history_put_line(squares, length);
        return 1;
    }
    int target = kind == J_ADD ? length - 1 : length;
    if (target < 1 || history_put_line(squares, target) != target) return 0;
    history_begin();
    int ok = 1;
    int step = STEP_NONE;
    switch (kind) {
    case J_ADD:
        ok = add_or_go(squares[length - 1]) == MOVE_ADDED;
        if (ok && rest_size >= 1 && rest[0] > 0)
            ok = rest_size >= 1u + rest[0] && history_put_comment(the_index, rest + 1, rest[0]);
        step = STEP_ADD;
        break;
    case J_DELETE: ok = delete_move(1).outcome == DELETE_DONE; step = STEP_DELETE; break;
    case J_COMMENT:
        ok = rest_size >= 1u && rest_size >= 1u + rest[0] && history_put_comment(the_index, rest + 1, rest[0]);
        modified = 1;
        step = STEP_COMMENT;
        break;
    case J_MARK:
        ok = rest_size >= 1;
        if (ok && (is_marked(the_index) != 0) != (rest[0] != 0)) toggle_mark();
        step = STEP_MARK;
        break;
    case J_CLEAR_MARKS: clear_marks(1); step = STEP_CLEAR_MARKS; break;
    default: ok = 0; break;
    }
    history_end(step);
    return ok;
}

std::uint32_t journal_replay(journal_found* f) {
    if (f->state != JOURNAL_CHANGES) return 0;
    std::size_t budget = history_budget();
    history_set_budget(~std::size_t{0});
    replaying = 1;
    std::uint32_t applied = 0;
    for (std::size_t at = f->records_start; at < f->records_end;) {
        std::uint32_t length = get32(f->data + at);
        const std::uint8_t* payload = f->data + at + RECORD_HEAD;
        if (length == 0 || !replay_one(payload[0], payload, length)) {
            std::snprintf(f->error, sizeof f->error, "change %lu of the journal does not apply",
                          static_cast<unsigned long>(applied + 1));
            break;
        }
        ++applied;
        at += RECORD_HEAD + length + RECORD_TAIL;
    }
    replaying = 0;
    history_set_budget(budget);
    if (applied != 0) modified = 1;
    return applied;
}
