// The steps of undo and redo, back to back in one area of bytes
// (undo/step_record.h packs each): the done steps, then those that can be
// redone. A step's lines are kept as changes from the line the step before
// it ended on, so the history keeps two lines whole: the one the oldest
// step kept starts from, and the one the last done step ended on. When the
// oldest step goes, the first of them moves on across it: the step after it
// reads against the line it ended on.
#include "undo/history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "changes/touched.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "state/state.h"
#include "undo/step_record.h"

static step_area area{};
static std::size_t boundary = 0;          // the end of the done steps
static std::uint32_t step_count = 0;      // steps kept
static std::uint32_t position = 0;        // steps 0..position-1 are done
static std::int64_t saved_at = 0;         // the position the file holds, -1 none
static std::size_t budget = HISTORY_BUDGET_DEFAULT;
static std::uint32_t epoch = 0;
static step_line oldest_from{};           // the line before the oldest step kept
static step_line done_line{};             // the line the last done step ended on

constexpr std::int64_t NOT_REACHABLE = -1;

void history_set_budget(std::size_t bytes) { budget = bytes; }
std::size_t history_budget() { return budget; }
std::size_t history_memory() { return area.end - area.start; }
std::uint32_t history_steps() { return step_count; }
std::uint32_t history_position() { return position; }

void history_new_epoch() { ++epoch; }

// The steps from k on go (those that could have been redone).
static void drop_from(std::uint32_t k) {
    if (k >= step_count) return;
    step_count = k;
    area.end = boundary;
}

static void drop_oldest() {
    step_view v;
    std::size_t next = step_next(&area, area.start, &v);
    step_line began;
    step_lines_on(&v, &oldest_from, &began, &oldest_from);
    area.start = next;
    --step_count;
    --position;
    if (saved_at != NOT_REACHABLE) --saved_at;
}

void history_forget() {
    std::free(area.data);
    area = step_area{};
    boundary = 0;
    step_count = 0;
    position = 0;
    oldest_from.length = 0;
    done_line.length = 0;
    saved_at = modified ? NOT_REACHABLE : 0;
}

static void set_modified() { modified = static_cast<std::int64_t>(position) == saved_at ? 0 : 1; }

void history_note_saved() {
    if (!modified) saved_at = position;
}

// ---------------------------------------------------------------------------
// Lines by their squares

static void take_line(step_line* out) {
    out->length = move_count;
    for (int k = 1; k <= move_count; ++k) out->squares[k - 1] = lib_pool[move_path[k]].pos;
}

static int put_line(const step_line* line) {
    move_count = 0;
    if (lib_used != 0 && line->length != 0) {
        move_path[1] = 1;
        move_count = 1;
        while (move_count < line->length) {
            std::uint32_t next = find_child(move_path[move_count], line->squares[move_count]);
            if (next == 0) break;
            move_path[++move_count] = next;
        }
    }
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
    step_line line;
    line.length = length;
    std::memcpy(line.squares, squares, static_cast<std::size_t>(length));
    return put_line(&line);
}

int history_put_comment(std::uint32_t n, const std::uint8_t* text, std::uint32_t length) {
    return step_put_comment(n, text, length);
}

// ---------------------------------------------------------------------------
// Keeping a step

static step_line began_line{};
// An undo or a redo ran in this key: what it changed is no new step.
static int applied_this_key = 0;

const std::uint8_t* history_line_before(int* length) {
    *length = began_line.length;
    return began_line.squares;
}

void history_begin() {
    applied_this_key = 0;
    touch_begin();
    take_line(&began_line);
}

// What the step did, as the panel will name it.
static step_facts describe(int kind) {
    step_facts f{kind, 0, 0, epoch};
    switch (kind) {
    case STEP_MARK: f.detail = the_index && is_marked(the_index) ? MARK_WAS_SET : MARK_WAS_CLEARED; break;
    case STEP_CLEAR_MARKS:
        for (std::size_t at = 0; at < touch_log_size;) {
            touch_entry e = touch_entry_at(touch_log, at);
            f.count += e.kind == TOUCH_NODE;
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
        f.detail = !had ? COMMENT_WAS_ADDED : has ? COMMENT_WAS_CHANGED : COMMENT_WAS_DELETED;
        break;
    }
    default: break;
    }
    return f;
}

static void keep_within_budget() {
    std::uint32_t dropped = 0;
    while (history_memory() > budget && step_count > 1 && position > 0) {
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
    history_forget();
    saved_at = NOT_REACHABLE;
    set_pane_note("Undo: not enough memory to keep this change; the changes before it can no longer be undone");
}

int history_end(int kind) {
    touch_end();
    if (applied_this_key || (touch_log_size == 0 && lib_top == touch_top)) return 0;
    step_facts facts = describe(kind);
    drop_from(position);
    if (saved_at > static_cast<std::int64_t>(position)) saved_at = NOT_REACHABLE;
    if (touch_out_of_memory || !step_append(&area, &facts, &done_line, &began_line)) {
        forget_for_lack_of_memory();
        return HISTORY_NOT_KEPT;
    }
    boundary = area.end;
    take_line(&done_line);
    ++step_count;
    ++position;
    keep_within_budget();
    return 1;
}

// ---------------------------------------------------------------------------
// Undo and redo

static undo_report report_of(int outcome, const step_view* v, const step_line* after) {
    undo_report r{};
    r.outcome = outcome;
    if (v == nullptr) return r;
    r.kind = v->kind;
    r.detail = v->detail;
    r.count = v->kind == STEP_DELETE  ? v->used[0] - v->used[1]
              : v->kind == STEP_MERGE ? v->used[1] - v->used[0]
                                      : v->count;
    r.square = v->kind == STEP_ADD && after->length != 0 ? after->squares[after->length - 1] : 0;
    r.same_epoch = v->epoch == epoch;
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

undo_report history_undo() {
    if (position == 0) return report_of(UNDO_NOTHING, nullptr, nullptr);
    step_view v;
    std::size_t start = step_previous(&area, boundary, &v);
    step_line after = done_line;
    step_line began;
    before_apply();
    step_lines_back(&v, &after, &began, &done_line);
    step_undo(&v, &began);
    put_line(&began);
    boundary = start;
    --position;
    after_apply();
    return report_of(UNDO_DONE, &v, &after);
}

undo_report history_redo() {
    if (position == step_count) return report_of(REDO_NOTHING, nullptr, nullptr);
    step_view v;
    std::size_t next = step_next(&area, boundary, &v);
    step_line began;
    before_apply();
    step_lines_on(&v, &done_line, &began, &done_line);
    step_redo(&v, &began);
    put_line(&done_line);
    boundary = next;
    ++position;
    after_apply();
    return report_of(REDO_DONE, &v, &done_line);
}
