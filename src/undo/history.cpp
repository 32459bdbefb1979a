// The steps of undo and redo, in a ring of step headers, each with one
// block of memory: the line before and after (squares from the root), the
// touched entries as they were (changes/touched.h), then what each became,
// then the nodes the change made above lib_top as they became.
#include "undo/history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "changes/touched.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "state/state.h"

struct undo_step {
    std::uint8_t kind;
    std::uint8_t detail;
    std::uint8_t square;
    std::uint8_t line_len[2];        // before, after
    std::uint32_t count;
    std::uint32_t top[2];            // lib_top, free_head and lib_used before and after
    std::uint32_t free[2];
    std::uint32_t used[2];
    std::uint8_t* block;
    std::size_t before_size;         // the touched entries
    std::size_t after_size;          // what they became
    std::size_t block_size;
    std::uint32_t epoch;
};

static undo_step* ring = nullptr;
static std::uint32_t ring_capacity = 0;   // a power of two
static std::uint32_t ring_first = 0;      // the oldest step
static std::uint32_t ring_count = 0;      // steps kept
static std::uint32_t position = 0;        // steps 0..position-1 are done
static std::int64_t saved_at = 0;         // the position the file holds, -1 none
static std::size_t memory = 0;
static std::size_t budget = HISTORY_BUDGET_DEFAULT;
static std::uint32_t epoch = 0;

constexpr std::int64_t NOT_REACHABLE = -1;
constexpr std::size_t HEADER_SIZE = sizeof(undo_step);

static undo_step* step_at(std::uint32_t k) { return &ring[(ring_first + k) & (ring_capacity - 1)]; }

void history_set_budget(std::size_t bytes) { budget = bytes; }
std::size_t history_budget() { return budget; }
std::size_t history_memory() { return memory; }
std::uint32_t history_steps() { return ring_count; }
std::uint32_t history_position() { return position; }

void history_new_epoch() { ++epoch; }

static void free_step(undo_step* s) {
    memory -= HEADER_SIZE + s->block_size;
    std::free(s->block);
    s->block = nullptr;
}

static void drop_from(std::uint32_t k) {
    while (ring_count > k) free_step(step_at(--ring_count));
}

static void drop_oldest() {
    free_step(step_at(0));
    ring_first = (ring_first + 1) & (ring_capacity - 1);
    --ring_count;
    --position;
    if (saved_at != NOT_REACHABLE) --saved_at;
}

void history_forget() {
    drop_from(0);
    ring_first = 0;
    position = 0;
    saved_at = modified ? NOT_REACHABLE : 0;
}

static void set_modified() { modified = static_cast<std::int64_t>(position) == saved_at ? 0 : 1; }

void history_note_saved() {
    if (!modified) saved_at = position;
}

// ---------------------------------------------------------------------------
// Lines by their squares

static void take_line(std::uint8_t* out) {
    for (int k = 1; k <= move_count; ++k) out[k - 1] = lib_pool[move_path[k]].pos;
}

// The line along squares from the root; it stops where the tree has no such
// reply (never, when the tree is the one the squares were taken from).
static int follow_squares(const std::uint8_t* squares, int len, std::uint32_t* path) {
    if (lib_used == 0 || len == 0) return 0;
    path[1] = 1;
    int k = 1;
    while (k < len) {
        std::uint32_t next = find_child(path[k], squares[k]);
        if (next == 0) break;
        path[++k] = next;
    }
    return k;
}

static int put_line(const std::uint8_t* squares, int len) {
    move_count = static_cast<std::uint16_t>(follow_squares(squares, len, move_path));
    the_index = move_count ? move_path[move_count] : 0;
    var_node = 0;
    if (the_index != 0) cursor_to_pos(lib_pool[the_index].pos);
    return move_count;
}

int history_put_line(const std::uint8_t* squares, int length) {
    if (length == 0) {
        line_to_root();
        return 0;
    }
    return put_line(squares, length);
}

static void add_to_squares_line(const std::uint8_t* squares, int depth, std::int64_t change) {
    std::uint32_t path[MAX_LINE + 1];
    int found = follow_squares(squares, depth, path);
    for (int k = 1; k <= found; ++k)
        lib_pool[path[k]].below = static_cast<std::uint32_t>(lib_pool[path[k]].below + change);
}

// ---------------------------------------------------------------------------
// Comments by their text

// The text of node n in stored form, or 0 bytes.
static std::uint32_t comment_text(std::uint32_t n, std::uint8_t* out) {
    if (lib_pool[n].info == 0) return 0;
    load_comment(n, 0);
    std::memcpy(out, &comment_buf[1], comment_len);
    return comment_len;
}

// Gives node n the text (stored form, end mark on its last byte), or none;
// the area is compacted or grown when its tail is too short. 0 when even
// the largest area had no room.
static int put_comment_text(std::uint32_t n, const std::uint8_t* text, std::uint32_t len) {
    if (lib_pool[n].info != 0) release_comment(n, 1);
    if (len == 0) return 1;
    std::memcpy(&comment_buf[1], text, len);
    comment_len = static_cast<std::uint16_t>(len);
    recount_info_free();
    if (store_needs_compaction(len)) {
        std::uint32_t offset = compact_info_area(len);
        if (offset != 0) lib_pool[n].info = offset;
    }
    if (store_comment(n, 0)) return 1;
    arena_grow(lib_size, arena_doubled(info_size, info_next + len, info_bytes_wanted));
    return store_comment(n, 0);
}

int history_put_comment(std::uint32_t n, const std::uint8_t* text, std::uint32_t length) {
    return put_comment_text(n, text, length);
}

// ---------------------------------------------------------------------------
// Keeping a step

static int make_room_in_ring() {
    if (ring_count < ring_capacity) return 1;
    std::uint32_t capacity = ring_capacity ? ring_capacity * 2 : 64;
    undo_step* grown = static_cast<undo_step*>(std::malloc(std::size_t{capacity} * sizeof(undo_step)));
    if (grown == nullptr) return 0;
    for (std::uint32_t k = 0; k < ring_count; ++k) grown[k] = *step_at(k);
    std::free(ring);
    ring = grown;
    ring_capacity = capacity;
    ring_first = 0;
    return 1;
}

// The size of what the touched entries became.
static std::size_t after_size_of_log() {
    std::size_t size = 0;
    std::uint8_t text[COMMENT_MAX + 1];
    for (std::size_t at = 0; at < touch_log_size;) {
        touch_entry e = touch_entry_at(touch_log, at);
        if (e.kind == TOUCH_NODE) size += NODE_IMAGE_SIZE;
        else if (e.kind == TOUCH_COMMENT) size += 1 + comment_text(e.node, text);
        at += e.size;
    }
    return size;
}

static void write_after(std::uint8_t* out) {
    for (std::size_t at = 0; at < touch_log_size;) {
        touch_entry e = touch_entry_at(touch_log, at);
        if (e.kind == TOUCH_NODE) {
            node_image_take(e.node, out);
            out += NODE_IMAGE_SIZE;
        } else if (e.kind == TOUCH_COMMENT) {
            std::uint32_t len = comment_text(e.node, out + 1);
            out[0] = static_cast<std::uint8_t>(len);
            out += 1 + len;
        }
        at += e.size;
    }
    for (std::uint32_t n = touch_top + 1; n <= lib_top; ++n) {
        node_image_take(n, out);
        out += NODE_IMAGE_SIZE;
    }
}

static std::uint8_t line_before[MAX_LINE];
static std::uint8_t line_before_len = 0;
// An undo or a redo ran in this key: what it changed is no new step.
static int applied_this_key = 0;

const std::uint8_t* history_line_before(int* length) {
    *length = line_before_len;
    return line_before;
}

void history_begin() {
    applied_this_key = 0;
    touch_begin();
    take_line(line_before);
    line_before_len = static_cast<std::uint8_t>(move_count);
}

// What the step did, as the panel will name it.
static void describe(undo_step* s) {
    s->count = 0;
    s->detail = 0;
    s->square = 0;
    switch (s->kind) {
    case STEP_ADD: s->square = s->line_len[1] ? s->block[s->line_len[0] + s->line_len[1] - 1] : 0; break;
    case STEP_DELETE: s->count = s->used[0] - s->used[1]; break;
    case STEP_MERGE: s->count = s->used[1] - s->used[0]; break;
    case STEP_MARK: s->detail = the_index && is_marked(the_index) ? MARK_WAS_SET : MARK_WAS_CLEARED; break;
    case STEP_CLEAR_MARKS:
        for (std::size_t at = 0; at < touch_log_size;) {
            touch_entry e = touch_entry_at(touch_log, at);
            s->count += e.kind == TOUCH_NODE;
            at += e.size;
        }
        break;
    case STEP_COMMENT: {
        int had = 0;
        for (std::size_t at = 0; at < touch_log_size;) {
            touch_entry e = touch_entry_at(touch_log, at);
            if (e.kind == TOUCH_COMMENT) {
                had = e.len != 0;
                break;
            }
            at += e.size;
        }
        int has = the_index != 0 && lib_pool[the_index].info != 0;
        s->detail = !had ? COMMENT_WAS_ADDED : has ? COMMENT_WAS_CHANGED : COMMENT_WAS_DELETED;
        break;
    }
    default: break;
    }
}

static void keep_within_budget() {
    std::uint32_t dropped = 0;
    while (memory > budget && ring_count > 1 && position > 0) {
        drop_oldest();
        ++dropped;
    }
    if (dropped == 0) return;
    char note[PANE_NOTE_MAX + 1];
    std::snprintf(note, sizeof note, "Undo: the %lu oldest change%s forgotten, to keep the history within %lu MB",
                  static_cast<unsigned long>(dropped), dropped == 1 ? " was" : "s were",
                  static_cast<unsigned long>(budget >> 20));
    set_pane_note(note);
}

// A change the record could not keep whole cannot be undone, nor can
// anything before it.
static void forget_for_lack_of_memory() {
    drop_from(0);
    ring_first = 0;
    position = 0;
    saved_at = NOT_REACHABLE;
    set_pane_note("Undo: not enough memory to keep this change; the changes before it can no longer be undone");
}

int history_end(int kind) {
    touch_end();
    if (applied_this_key || (touch_log_size == 0 && lib_top == touch_top)) return 0;
    if (touch_out_of_memory || !make_room_in_ring()) {
        forget_for_lack_of_memory();
        return HISTORY_NOT_KEPT;
    }
    // The comment row's working copy goes back as it was.
    std::uint8_t kept_buf[COMMENT_MAX + 1];
    std::uint16_t kept_len = comment_len;
    std::memcpy(kept_buf, comment_buf, sizeof kept_buf);
    std::size_t lines = std::size_t{line_before_len} + move_count;
    std::size_t after = after_size_of_log() + std::size_t{lib_top - touch_top} * NODE_IMAGE_SIZE;
    std::size_t size = lines + touch_log_size + after;
    std::uint8_t* block = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    if (block == nullptr) {
        forget_for_lack_of_memory();
        return HISTORY_NOT_KEPT;
    }
    std::memcpy(block, line_before, line_before_len);
    take_line(block + line_before_len);
    std::memcpy(block + lines, touch_log, touch_log_size);
    write_after(block + lines + touch_log_size);
    std::memcpy(comment_buf, kept_buf, sizeof kept_buf);
    comment_len = kept_len;

    drop_from(position);
    if (saved_at > static_cast<std::int64_t>(position)) saved_at = NOT_REACHABLE;
    undo_step* s = step_at(ring_count);
    *s = undo_step{};
    s->kind = static_cast<std::uint8_t>(kind);
    s->line_len[0] = line_before_len;
    s->line_len[1] = static_cast<std::uint8_t>(move_count);
    s->top[0] = touch_top;
    s->top[1] = lib_top;
    s->free[0] = touch_free;
    s->free[1] = free_head;
    s->used[0] = touch_used;
    s->used[1] = lib_used;
    s->block = block;
    s->before_size = touch_log_size;
    s->after_size = after;
    s->block_size = size;
    s->epoch = epoch;
    describe(s);
    ++ring_count;
    ++position;
    memory += HEADER_SIZE + size;
    keep_within_budget();
    return 1;
}

// ---------------------------------------------------------------------------
// Undo and redo

static undo_report report_of(int outcome, const undo_step* s) {
    undo_report r{};
    r.outcome = outcome;
    if (s == nullptr) return r;
    r.kind = s->kind;
    r.detail = s->detail;
    r.count = s->count;
    r.square = s->square;
    r.same_epoch = s->epoch == epoch;
    return r;
}

static void before_apply() {
    touch_end();
    applied_this_key = 1;
}

static void after_apply() {
    ++lib_generation;
    var_node = 0;
    recount_info_free();
    set_modified();
}

static void undo_step_now(const undo_step* s) {
    const std::uint8_t* log = s->block + s->line_len[0] + s->line_len[1];
    for (std::size_t end = s->before_size; end > 0;) {
        touch_entry e = touch_entry_before(log, end);
        if (e.kind == TOUCH_NODE) node_image_put(e.node, e.data);
        else if (e.kind == TOUCH_COMMENT) put_comment_text(e.node, e.data, e.len);
        else add_to_squares_line(e.data, static_cast<int>(e.len), -e.change);
        end -= e.size;
    }
    lib_top = s->top[0];
    free_head = s->free[0];
    lib_used = s->used[0];
    put_line(s->block, s->line_len[0]);
}

// The touched nodes' images are their state at the end of the change, any
// count change of a line included: the lines' changes go first, on the tree
// as it was (where their lines are), and the images then put the nodes they
// cover as they became.
static void redo_line_counts(const std::uint8_t* log, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
        touch_entry e = touch_entry_at(log, at);
        if (e.kind == TOUCH_LINE) add_to_squares_line(e.data, static_cast<int>(e.len), e.change);
        at += e.size;
    }
}

static void redo_step_now(const undo_step* s) {
    const std::uint8_t* log = s->block + s->line_len[0] + s->line_len[1];
    redo_line_counts(log, s->before_size);
    const std::uint8_t* after = log + s->before_size;
    const std::uint8_t* fresh = after + s->after_size - std::size_t{s->top[1] - s->top[0]} * NODE_IMAGE_SIZE;
    lib_top = s->top[1];
    for (std::uint32_t n = s->top[0] + 1; n <= s->top[1]; ++n) {
        node_image_put(n, fresh);
        lib_pool[n].info = 0;
        fresh += NODE_IMAGE_SIZE;
    }
    for (std::size_t at = 0; at < s->before_size;) {
        touch_entry e = touch_entry_at(log, at);
        if (e.kind == TOUCH_NODE) {
            node_image_put(e.node, after);
            after += NODE_IMAGE_SIZE;
        } else if (e.kind == TOUCH_COMMENT) {
            put_comment_text(e.node, after + 1, after[0]);
            after += 1 + after[0];
        }
        at += e.size;
    }
    free_head = s->free[1];
    lib_used = s->used[1];
    put_line(s->block + s->line_len[0], s->line_len[1]);
}

undo_report history_undo() {
    if (position == 0) return report_of(UNDO_NOTHING, nullptr);
    const undo_step* s = step_at(position - 1);
    before_apply();
    undo_step_now(s);
    --position;
    after_apply();
    return report_of(UNDO_DONE, s);
}

undo_report history_redo() {
    if (position == ring_count) return report_of(REDO_NOTHING, nullptr);
    const undo_step* s = step_at(position);
    before_apply();
    redo_step_now(s);
    ++position;
    after_apply();
    return report_of(REDO_DONE, s);
}
