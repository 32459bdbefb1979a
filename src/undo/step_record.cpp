// The bytes of one undo step (the layout is in step_record.h). The touched
// entries are packed last first, as an undo reads them: walking the touch
// record backwards, each node entry finds the state its node had after it
// (the entry after it for that node, or the state now) in a small table of
// the nodes the change touched more than once, and keeps only the fields
// that differ. A node touched once needs no table: what it became is the
// pool's.
#include "undo/step_record.h"

#include <cstdlib>
#include <cstring>

#include "changes/touched.h"
#include "comments/store.h"
#include "library/pool.h"
#include "state/state.h"

// ---------------------------------------------------------------------------
// The area

std::uint8_t* step_area_room(step_area* a, std::size_t more) {
    if (a->end + more <= a->capacity) return a->data + a->end;
    // Half of it given back at the front: slide down rather than grow.
    if (a->start != 0 && a->start >= a->capacity / 2) {
        std::memmove(a->data, a->data + a->start, a->end - a->start);
        a->end -= a->start;
        a->start = 0;
        if (a->end + more <= a->capacity) return a->data + a->end;
    }
    std::size_t capacity = a->capacity < 4096 ? 4096 : a->capacity;
    while (capacity < a->end + more) capacity *= 2;
    void* grown = std::realloc(a->data, capacity);
    if (grown == nullptr) return nullptr;
    a->data = static_cast<std::uint8_t*>(grown);
    a->capacity = capacity;
    return a->data + a->end;
}

// ---------------------------------------------------------------------------
// Numbers in 7-bit groups, low first; signed ones folded onto the naturals

static std::uint8_t* put_number(std::uint8_t* p, std::uint64_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
    return p;
}

static std::uint64_t fold(std::int64_t v) { return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63); }
static std::int64_t unfold(std::uint64_t u) { return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1); }

static inline std::uint64_t take_number(const std::uint8_t** p) {
    if (!(**p & 0x80)) return *(*p)++;   // most numbers take one byte
    std::uint64_t v = 0;
    int shift = 0;
    while (**p & 0x80) {
        v |= static_cast<std::uint64_t>(*(*p)++ & 0x7F) << shift;
        shift += 7;
    }
    v |= static_cast<std::uint64_t>(*(*p)++) << shift;
    return v;
}

static std::uint32_t take32(const std::uint8_t** p) { return static_cast<std::uint32_t>(take_number(p)); }

// ---------------------------------------------------------------------------
// Comments by their text

// The store goes through comment_buf, the comment row's working copy: what
// writes or puts a step keeps the row's copy aside once, and gives it back.
struct kept_row {
    std::uint8_t buf[COMMENT_MAX + 1];
    std::uint16_t len;
};

static void keep_row(kept_row* k) {
    std::memcpy(k->buf, comment_buf, sizeof k->buf);
    k->len = comment_len;
}

static void give_row_back(const kept_row* k) {
    std::memcpy(comment_buf, k->buf, sizeof k->buf);
    comment_len = k->len;
}

// The text of node n in stored form, or 0 bytes.
static std::uint32_t comment_text(std::uint32_t n, std::uint8_t* out) {
    if (lib_pool[n].info == 0) return 0;
    load_comment(n, 0);
    std::memcpy(out, &comment_buf[1], comment_len);
    return comment_len;
}

int step_put_comment(std::uint32_t n, const std::uint8_t* text, std::uint32_t len) {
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

// ---------------------------------------------------------------------------
// Lines: the two tails behind the common prefix

static int common_prefix(const std::uint8_t* a, int a_len, const std::uint8_t* b, int b_len) {
    int k = 0;
    while (k < a_len && k < b_len && a[k] == b[k]) ++k;
    return k;
}

static std::uint8_t* put_line_change(std::uint8_t* p, const step_line* from, const step_line* to) {
    int same = common_prefix(from->squares, from->length, to->squares, to->length);
    int from_tail = from->length - same;
    int to_tail = to->length - same;
    *p++ = static_cast<std::uint8_t>(from_tail);
    *p++ = static_cast<std::uint8_t>(to_tail);
    std::memcpy(p, from->squares + same, static_cast<std::size_t>(from_tail));
    p += from_tail;
    std::memcpy(p, to->squares + same, static_cast<std::size_t>(to_tail));
    return p + to_tail;
}

static const std::uint8_t* skip_line_change(const std::uint8_t* p) { return p + 2 + p[0] + p[1]; }

// The line on the other side of a change: `forward` from its first line to
// its second, or back.
static void cross_line_change(const std::uint8_t* p, const step_line* from, step_line* to, int forward) {
    int from_tail = forward ? p[0] : p[1];
    int to_tail = forward ? p[1] : p[0];
    const std::uint8_t* tail = p + 2 + (forward ? p[0] : 0);
    int same = from->length - from_tail;
    if (same < 0) same = 0;
    if (to != from) std::memmove(to->squares, from->squares, static_cast<std::size_t>(same));
    std::memcpy(to->squares + same, tail, static_cast<std::size_t>(to_tail));
    to->length = same + to_tail;
}

void step_lines_back(const step_view* v, const step_line* after, step_line* began, step_line* ended_before) {
    cross_line_change(v->lines[1], after, began, 0);
    cross_line_change(v->lines[0], began, ended_before, 0);
}

void step_lines_on(const step_view* v, const step_line* ended_before, step_line* began, step_line* after) {
    cross_line_change(v->lines[0], ended_before, began, 1);
    cross_line_change(v->lines[1], began, after, 1);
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

// ---------------------------------------------------------------------------
// Writing: the nodes touched more than once

// Per node, two bits for its node events (an image or a line's count) and
// two for its comment's: none, once, more. Cleared again after each step.
constexpr std::uint8_t NODE_ONCE = 1, NODE_MORE = 2, TEXT_ONCE = 4, TEXT_MORE = 8;
static std::uint8_t* events = nullptr;
static std::size_t events_size = 0;

static int events_cover_pool() {
    std::size_t want = std::size_t{lib_size} + 1;
    if (events_size >= want) return 1;
    void* grown = std::realloc(events, want);
    if (grown == nullptr) return 0;
    events = static_cast<std::uint8_t*>(grown);
    std::memset(events + events_size, 0, want - events_size);
    events_size = want;
    return 1;
}

// 1 when the node's second event of that kind was seen.
static int count_event(std::uint32_t n, std::uint8_t once, std::uint8_t more) {
    std::uint8_t& e = events[n];
    if (e & more) return 0;
    if (e & once) {
        e = static_cast<std::uint8_t>(e | more);
        return 1;
    }
    e = static_cast<std::uint8_t>(e | once);
    return 0;
}

// What the walk backwards has seen last of a node touched more than once,
// and how many of its comment's events it has yet to meet.
struct later_state {
    std::uint32_t node;               // 0: free slot
    std::uint8_t has_state;
    lib_node state;
    std::uint32_t text_events;
};
static later_state* later = nullptr;
static std::uint32_t later_capacity = 0;   // a power of two
static std::uint32_t later_mask = 0;

static int later_make_room(std::uint32_t nodes) {
    std::uint32_t want = 16;
    while (want < 2 * nodes + 2) want *= 2;
    if (want > later_capacity) {
        void* grown = std::realloc(later, std::size_t{want} * sizeof(later_state));
        if (grown == nullptr) return 0;
        later = static_cast<later_state*>(grown);
        later_capacity = want;
    }
    later_mask = want - 1;
    std::memset(later, 0, std::size_t{want} * sizeof(later_state));
    return 1;
}

static later_state* later_of(std::uint32_t n) {
    std::uint32_t k = (n * 2654435761u) & later_mask;
    while (later[k].node != 0 && later[k].node != n) k = (k + 1) & later_mask;
    later[k].node = n;
    return &later[k];
}

// Counts the events; the nodes that have more than one.
static std::uint32_t count_events() {
    std::uint32_t more = 0;
    for (std::size_t at = 0; at < touch_log_size;) {
        touch_entry e = touch_entry_at(touch_log, at);
        if (e.kind == TOUCH_NODE) more += count_event(e.node, NODE_ONCE, NODE_MORE);
        else if (e.kind == TOUCH_COMMENT) more += count_event(e.node, TEXT_ONCE, TEXT_MORE);
        else
            for (int k = 0; k < static_cast<int>(e.len); ++k) {
                std::uint32_t n = touch_line_node(&e, k);
                if (n != 0 && n <= touch_top) more += count_event(n, NODE_ONCE, NODE_MORE);
            }
        at += e.size;
    }
    return more;
}

// A comment goes from its text before the change to its text after in one
// entry, the one of its first event: no text is kept twice.
static void count_text_events() {
    for (std::size_t at = 0; at < touch_log_size;) {
        touch_entry e = touch_entry_at(touch_log, at);
        if (e.kind == TOUCH_COMMENT && (events[e.node] & TEXT_MORE)) ++later_of(e.node)->text_events;
        at += e.size;
    }
}

static void clear_events() {
    for (std::size_t at = 0; at < touch_log_size;) {
        touch_entry e = touch_entry_at(touch_log, at);
        if (e.kind != TOUCH_LINE) events[e.node] = 0;
        else
            for (int k = 0; k < static_cast<int>(e.len); ++k) {
                std::uint32_t n = touch_line_node(&e, k);
                if (n <= touch_top) events[n] = 0;
            }
        at += e.size;
    }
}

// ---------------------------------------------------------------------------
// Writing the entries

constexpr std::uint8_t ENTRY_NODE = 0x00, ENTRY_COMMENT = 0x40, ENTRY_LINE = 0x80, ENTRY_END = 0xC0;
constexpr std::uint8_t ENTRY_KIND = 0xC0;
constexpr std::uint8_t FIELD_POS = 1, FIELD_FLAGS = 2, FIELD_CHILD = 4, FIELD_SIBLING = 8, FIELD_BELOW = 16;
constexpr std::uint8_t TEXT_HAD = 1, TEXT_HAS = 2;
// The most one entry, one new node or the header can take.
constexpr std::size_t ENTRY_MOST = 256;
constexpr std::size_t HEAD_MOST = 64 + 2 * (2 + 2 * 225);

struct writing {
    step_area* area;
    std::uint32_t last_node;   // node numbers go as the difference from the one before
    std::size_t entries;
    int failed;
};

// A redo applies the entries first first, against the order they are
// stored in: it marks where each run of REDO_RUN entries starts, then reads
// the runs from the last, each into a small list that it walks backwards.
// The marks have room for the largest step kept, made when the step is
// written, so that a redo needs no memory.
constexpr std::size_t REDO_RUN = 64;
struct run_mark {
    const std::uint8_t* at;
    std::uint32_t last_node;
};
static run_mark* redo_marks = nullptr;
static std::size_t redo_marks_capacity = 0;
static int redo_marks_room(std::size_t entries);

static std::uint8_t* room(writing* w, std::size_t more) {
    std::uint8_t* p = w->failed ? nullptr : step_area_room(w->area, more);
    if (p == nullptr) w->failed = 1;
    return p;
}

static void done(writing* w, const std::uint8_t* p) { w->area->end = static_cast<std::size_t>(p - w->area->data); }

static std::uint8_t* put_node_number(writing* w, std::uint8_t* p, std::uint32_t n) {
    p = put_number(p, fold(static_cast<std::int64_t>(n) - w->last_node));
    w->last_node = n;
    return p;
}

static void write_node_entry(writing* w, std::uint32_t n, const lib_node* before, const lib_node* after) {
    std::uint8_t mask = static_cast<std::uint8_t>((before->pos != after->pos ? FIELD_POS : 0) |
                                                  (before->flags != after->flags ? FIELD_FLAGS : 0) |
                                                  (before->child != after->child ? FIELD_CHILD : 0) |
                                                  (before->sibling != after->sibling ? FIELD_SIBLING : 0) |
                                                  (before->below != after->below ? FIELD_BELOW : 0));
    if (mask == 0) return;   // touched, and left as it was
    std::uint8_t* p = room(w, ENTRY_MOST);
    if (p == nullptr) return;
    ++w->entries;
    *p++ = static_cast<std::uint8_t>(ENTRY_NODE | mask);
    p = put_node_number(w, p, n);
    if (mask & FIELD_POS) {
        *p++ = before->pos;
        *p++ = after->pos;
    }
    if (mask & FIELD_FLAGS) {
        *p++ = before->flags;
        *p++ = after->flags;
    }
    const std::uint32_t fields[3][2] = {{before->child, after->child},
                                        {before->sibling, after->sibling},
                                        {before->below, after->below}};
    for (int f = 0; f < 3; ++f) {
        if (!(mask & (FIELD_CHILD << f))) continue;
        p = put_number(p, fields[f][0]);
        p = put_number(p, fields[f][1]);
    }
    done(w, p);
}

// The text before whole; the text after as the bytes between what it keeps
// of the text before at each end.
static void write_comment_entry(writing* w, std::uint32_t n, const std::uint8_t* before, std::uint32_t before_len,
                                const std::uint8_t* after, std::uint32_t after_len) {
    if (before_len == after_len && std::memcmp(before, after, before_len) == 0) return;
    std::uint8_t* p = room(w, ENTRY_MOST);
    if (p == nullptr) return;
    ++w->entries;
    *p++ = static_cast<std::uint8_t>(ENTRY_COMMENT | (before_len ? TEXT_HAD : 0) | (after_len ? TEXT_HAS : 0));
    p = put_node_number(w, p, n);
    if (before_len) {
        *p++ = static_cast<std::uint8_t>(before_len);
        std::memcpy(p, before, before_len);
        p += before_len;
    }
    if (after_len) {
        std::uint32_t head = 0, tail = 0;
        if (before_len) {
            std::uint32_t shorter = before_len < after_len ? before_len : after_len;
            while (head < shorter && before[head] == after[head]) ++head;
            while (tail < shorter - head && before[before_len - 1 - tail] == after[after_len - 1 - tail]) ++tail;
            *p++ = static_cast<std::uint8_t>(head);
            *p++ = static_cast<std::uint8_t>(tail);
        }
        std::uint32_t middle = after_len - head - tail;
        *p++ = static_cast<std::uint8_t>(middle);
        std::memcpy(p, after + head, middle);
        p += middle;
    }
    done(w, p);
}

static void write_line_entry(writing* w, const touch_entry* e, const step_line* began) {
    if (e->change == 0) return;
    std::uint8_t* p = room(w, ENTRY_MOST);
    if (p == nullptr) return;
    ++w->entries;
    int depth = static_cast<int>(e->len);
    int same = common_prefix(began->squares, began->length, e->data, depth);
    *p++ = ENTRY_LINE;
    *p++ = static_cast<std::uint8_t>(began->length - same);
    *p++ = static_cast<std::uint8_t>(depth - same);
    std::memcpy(p, e->data + same, static_cast<std::size_t>(depth - same));
    p += depth - same;
    p = put_number(p, fold(e->change));
    done(w, p);
}

// A line's count change, walked backwards: the nodes touched more than once
// see their counts as they were before it.
static void line_back(const touch_entry* e) {
    for (int k = 0; k < static_cast<int>(e->len); ++k) {
        std::uint32_t n = touch_line_node(e, k);
        if (n == 0 || n > touch_top || !(events[n] & NODE_MORE)) continue;
        later_state* s = later_of(n);
        if (!s->has_state) {
            s->state = lib_pool[n];
            s->has_state = 1;
        }
        s->state.below = static_cast<std::uint32_t>(s->state.below - e->change);
    }
}

// A node's entry, walked backwards: it goes from its image to the state
// the walk saw of it last (the pool's, for a node touched once).
static void node_back(writing* w, const touch_entry* e) {
    lib_node before{};
    node_image_read(e->data, &before);
    lib_node after = lib_pool[e->node];
    if (events[e->node] & NODE_MORE) {
        later_state* s = later_of(e->node);
        if (s->has_state) after = s->state;
        s->state = before;
        s->has_state = 1;
    }
    write_node_entry(w, e->node, &before, &after);
}

static void write_entries(writing* w, const step_line* began) {
    std::uint8_t now_text[COMMENT_MAX + 1];
    for (std::size_t end = touch_log_size; end > 0 && !w->failed;) {
        touch_entry e = touch_entry_before(touch_log, end);
        end -= e.size;
        if (e.kind == TOUCH_LINE) {
            line_back(&e);
            write_line_entry(w, &e, began);
        } else if (e.kind == TOUCH_NODE) {
            node_back(w, &e);
        } else if (!(events[e.node] & TEXT_MORE) || --later_of(e.node)->text_events == 0) {
            std::uint32_t now_len = comment_text(e.node, now_text);
            write_comment_entry(w, e.node, e.data, e.len, now_text, now_len);
        }
    }
}

// ---------------------------------------------------------------------------
// Writing the nodes the change made

constexpr std::uint8_t LINK_NONE = 0, LINK_NEXT = 1, LINK_GIVEN = 2;
constexpr std::uint8_t NEW_LEAF_COUNT = 16;   // below is 0 and not written

static std::uint8_t link_code(std::uint32_t link, std::uint32_t expected) {
    return link == 0 ? LINK_NONE : link == expected ? LINK_NEXT : LINK_GIVEN;
}

static void write_new_nodes(writing* w) {
    for (std::uint32_t n = touch_top + 1; n <= lib_top && !w->failed; ++n) {
        std::uint8_t* p = room(w, ENTRY_MOST);
        if (p == nullptr) return;
        const lib_node& node = lib_pool[n];
        std::uint8_t child = link_code(node.child, n + 1);
        std::uint8_t sibling = link_code(node.sibling, n + node.below + 1);
        *p++ = static_cast<std::uint8_t>(child | sibling << 2 | (node.below == 0 ? NEW_LEAF_COUNT : 0));
        *p++ = node.pos;
        *p++ = node.flags;
        if (node.below != 0) p = put_number(p, node.below);
        if (child == LINK_GIVEN) p = put_number(p, node.child);
        if (sibling == LINK_GIVEN) p = put_number(p, node.sibling);
        done(w, p);
    }
}

static void write_new_comments(writing* w) {
    std::uint32_t with_text = 0;
    for (std::uint32_t n = touch_top + 1; n <= lib_top; ++n) with_text += lib_pool[n].info != 0;
    std::uint8_t* p = room(w, ENTRY_MOST);
    if (p == nullptr) return;
    done(w, put_number(p, with_text));
    std::uint32_t last = touch_top;
    for (std::uint32_t n = touch_top + 1; n <= lib_top && with_text != 0 && !w->failed; ++n) {
        if (lib_pool[n].info == 0) continue;
        p = room(w, ENTRY_MOST);
        if (p == nullptr) return;
        p = put_number(p, n - last);
        last = n;
        std::uint32_t len = comment_text(n, p + 1);
        p[0] = static_cast<std::uint8_t>(len);
        done(w, p + 1 + len);
    }
}

// The head's first byte: the kind (3 bits), the detail (2), and which of
// the numbers that most steps leave out follow.
constexpr std::uint8_t HEAD_COUNT = 0x20, HEAD_FREE = 0x40, HEAD_NODES = 0x80;

static void write_head(writing* w, const step_facts* facts, const step_line* ended, const step_line* began) {
    std::uint8_t* p = room(w, HEAD_MOST);
    if (p == nullptr) return;
    int nodes = lib_top != touch_top || lib_used != touch_used;
    *p++ = static_cast<std::uint8_t>(facts->kind | facts->detail << 3 | (facts->count ? HEAD_COUNT : 0) |
                                     (free_head != touch_free ? HEAD_FREE : 0) | (nodes ? HEAD_NODES : 0));
    p = put_number(p, facts->epoch);
    p = put_number(p, touch_top);
    p = put_number(p, fold(static_cast<std::int64_t>(touch_top) - touch_used));
    p = put_number(p, touch_free);
    if (free_head != touch_free) p = put_number(p, free_head);
    if (nodes) {
        p = put_number(p, fold(static_cast<std::int64_t>(lib_top) - touch_top));
        p = put_number(p, fold(static_cast<std::int64_t>(lib_used) - touch_used));
    }
    if (facts->count) p = put_number(p, facts->count);
    step_line after{};
    after.length = move_count;
    for (int k = 1; k <= move_count; ++k) after.squares[k - 1] = lib_pool[move_path[k]].pos;
    p = put_line_change(p, ended, began);
    p = put_line_change(p, began, &after);
    done(w, p);
}

static int write_body(step_area* a, const step_facts* facts, const step_line* ended, const step_line* began) {
    std::size_t kept = a->end - a->start;
    writing w{a, 0, 0, 0};
    kept_row row;
    keep_row(&row);
    if (!events_cover_pool() || !later_make_room(count_events())) {
        if (events != nullptr) clear_events();
        return 0;
    }
    count_text_events();
    write_head(&w, facts, ended, began);
    write_new_comments(&w);
    write_entries(&w, began);
    std::uint8_t* p = room(&w, 1);
    if (p != nullptr) {
        *p = ENTRY_END;
        done(&w, p + 1);
    }
    write_new_nodes(&w);
    clear_events();
    give_row_back(&row);
    if (later_capacity > 4096) {   // a large step's table goes
        std::free(later);
        later = nullptr;
        later_capacity = 0;
    }
    if (!w.failed && !redo_marks_room(w.entries)) w.failed = 1;
    if (w.failed) {
        // A slide may have moved the records before; they stay whole.
        a->end = a->start + kept;
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Reading

static void read_head(const std::uint8_t* record, const std::uint8_t* end, step_view* v) {
    const std::uint8_t* p = record;
    std::uint8_t head = *p++;
    v->kind = static_cast<std::uint8_t>(head & 7);
    v->detail = static_cast<std::uint8_t>(head >> 3 & 3);
    v->epoch = take32(&p);
    v->top[0] = take32(&p);
    v->used[0] = static_cast<std::uint32_t>(v->top[0] - unfold(take_number(&p)));
    v->free[0] = take32(&p);
    v->free[1] = head & HEAD_FREE ? take32(&p) : v->free[0];
    v->top[1] = v->top[0];
    v->used[1] = v->used[0];
    if (head & HEAD_NODES) {
        v->top[1] = static_cast<std::uint32_t>(v->top[0] + unfold(take_number(&p)));
        v->used[1] = static_cast<std::uint32_t>(v->used[0] + unfold(take_number(&p)));
    }
    v->count = head & HEAD_COUNT ? take32(&p) : 0;
    v->lines[0] = p;
    p = skip_line_change(p);
    v->lines[1] = p;
    v->comments = skip_line_change(p);
    v->end = end;
}

// ---------------------------------------------------------------------------
// Framing: the body's length before it, and after it with its bytes in the
// other order, so that a record can be read from either end.

constexpr std::size_t FRAME_MOST = 10;

int step_append(step_area* a, const step_facts* facts, const step_line* ended, const step_line* began) {
    std::size_t from = a->end - a->start;   // a slide keeps what is counted from the start
    if (step_area_room(a, 2 * FRAME_MOST) == nullptr) return 0;
    a->end += FRAME_MOST;
    if (!write_body(a, facts, ended, began) || step_area_room(a, FRAME_MOST) == nullptr) {
        a->end = a->start + from;
        return 0;
    }
    std::uint8_t* record = a->data + a->start + from;
    std::size_t body = a->end - a->start - from - FRAME_MOST;
    std::uint8_t head[FRAME_MOST];
    std::size_t head_len = static_cast<std::size_t>(put_number(head, body) - head);
    std::memmove(record + head_len, record + FRAME_MOST, body);
    std::memcpy(record, head, head_len);
    std::uint8_t* tail = record + head_len + body;
    for (std::size_t k = 0; k < head_len; ++k) tail[k] = head[head_len - 1 - k];
    a->end = a->start + from + 2 * head_len + body;
    return 1;
}

std::size_t step_next(const step_area* a, std::size_t at, step_view* v) {
    const std::uint8_t* p = a->data + at;
    std::uint64_t body = take_number(&p);
    read_head(p, p + body, v);
    return static_cast<std::size_t>(p + body - a->data) + static_cast<std::size_t>(p - (a->data + at));
}

std::size_t step_previous(const step_area* a, std::size_t end, step_view* v) {
    const std::uint8_t* p = a->data + end;
    std::uint64_t body = 0;
    std::size_t frame = 0;
    do {
        --p;
        body |= static_cast<std::uint64_t>(*p & 0x7F) << (7 * frame);
        ++frame;
    } while (*p & 0x80);
    const std::uint8_t* start = p - body;
    read_head(start, p, v);
    return static_cast<std::size_t>(start - a->data) - frame;
}

// One entry as stored.
struct entry_read {
    std::uint8_t head;
    std::uint32_t node;
    const std::uint8_t* values;   // behind the head and the node
    const std::uint8_t* next;
};

static const std::uint8_t* skip_numbers(const std::uint8_t* p, int count) {
    while (count-- > 0) take_number(&p);
    return p;
}

static void read_entry(const std::uint8_t* p, std::uint32_t* last_node, entry_read* e) {
    e->head = *p++;
    std::uint8_t kind = e->head & ENTRY_KIND;
    e->node = 0;
    if (kind == ENTRY_NODE || kind == ENTRY_COMMENT) {
        e->node = static_cast<std::uint32_t>(*last_node + unfold(take_number(&p)));
        *last_node = e->node;
    }
    e->values = p;
    if (kind == ENTRY_NODE) {
        p += 2 * ((e->head & FIELD_POS ? 1 : 0) + (e->head & FIELD_FLAGS ? 1 : 0));
        for (std::uint8_t f = FIELD_CHILD; f <= FIELD_BELOW; f = static_cast<std::uint8_t>(f << 1))
            if (e->head & f) p = skip_numbers(p, 2);
    } else if (kind == ENTRY_COMMENT) {
        if (e->head & TEXT_HAD) p += 1 + p[0];
        if (e->head & TEXT_HAS) {
            if (e->head & TEXT_HAD) p += 2;
            p += 1 + p[0];
        }
    } else if (kind == ENTRY_LINE) {
        p += 2 + p[1];
        p = skip_numbers(p, 1);
    }
    e->next = p;
}

// `after`: the fields as they became, else as they were.
static void put_node_fields(const entry_read* e, int after) {
    lib_node& node = lib_pool[e->node];
    const std::uint8_t* p = e->values;
    if (e->head & FIELD_POS) {
        node.pos = p[after];
        p += 2;
    }
    if (e->head & FIELD_FLAGS) {
        node.flags = p[after];
        p += 2;
    }
    std::uint32_t* fields[3] = {&node.child, &node.sibling, &node.below};
    for (int f = 0; f < 3; ++f) {
        if (!(e->head & (FIELD_CHILD << f))) continue;
        std::uint32_t was = take32(&p);
        std::uint32_t became = take32(&p);
        *fields[f] = after ? became : was;
    }
}

static void put_comment_entry(const entry_read* e, int after) {
    const std::uint8_t* p = e->values;
    const std::uint8_t* before = p + 1;
    std::uint32_t before_len = 0;
    if (e->head & TEXT_HAD) {
        before_len = p[0];
        p += 1 + before_len;
    }
    if (!after) {
        step_put_comment(e->node, before, before_len);
        return;
    }
    std::uint8_t text[COMMENT_MAX + 1];
    std::uint32_t len = 0;
    if (e->head & TEXT_HAS) {
        std::uint32_t head = 0, tail = 0;
        if (e->head & TEXT_HAD) {
            head = p[0];
            tail = p[1];
            p += 2;
        }
        std::uint32_t middle = p[0];
        std::memcpy(text, before, head);
        std::memcpy(text + head, p + 1, middle);
        std::memcpy(text + head + middle, before + before_len - tail, tail);
        len = head + middle + tail;
    }
    step_put_comment(e->node, text, len);
}

// The counts of the line's moves that were there before the step (the new
// nodes take theirs whole).
static void put_line_entry(const entry_read* e, const step_line* began, std::uint32_t old_top, int after) {
    const std::uint8_t* p = e->values;
    step_line line{};
    int same = began->length - p[0];
    if (same < 0) same = 0;
    std::memcpy(line.squares, began->squares, static_cast<std::size_t>(same));
    std::memcpy(line.squares + same, p + 2, p[1]);
    line.length = same + p[1];
    p += 2 + p[1];
    std::int64_t change = unfold(take_number(&p));
    if (!after) change = -change;
    std::uint32_t path[MAX_LINE + 1];
    int found = follow_squares(line.squares, line.length, path);
    for (int k = 1; k <= found; ++k)
        if (path[k] <= old_top) lib_pool[path[k]].below = static_cast<std::uint32_t>(lib_pool[path[k]].below + change);
}

static void put_entry(const entry_read* e, const step_line* began, std::uint32_t old_top, int after) {
    std::uint8_t kind = e->head & ENTRY_KIND;
    if (kind == ENTRY_NODE) put_node_fields(e, after);
    else if (kind == ENTRY_COMMENT) put_comment_entry(e, after);
    else put_line_entry(e, began, old_top, after);
}

static const std::uint8_t* skip_new_comments(const std::uint8_t* p) {
    std::uint64_t count = take_number(&p);
    for (std::uint64_t k = 0; k < count; ++k) {
        take_number(&p);
        p += 1 + p[0];
    }
    return p;
}

void step_undo(const step_view* v, const step_line* began) {
    kept_row row;
    keep_row(&row);
    const std::uint8_t* p = v->comments;
    std::uint64_t count = take_number(&p);
    std::uint32_t n = v->top[0];
    for (std::uint64_t k = 0; k < count; ++k) {
        n += take32(&p);
        p += 1 + p[0];
        if (lib_pool[n].info != 0) release_comment(n, 1);
    }
    std::uint32_t last_node = 0;
    while (*p != ENTRY_END) {
        entry_read e;
        read_entry(p, &last_node, &e);
        put_entry(&e, began, v->top[0], 0);
        p = e.next;
    }
    lib_top = v->top[0];
    free_head = v->free[0];
    lib_used = v->used[0];
    give_row_back(&row);
}

static int redo_marks_room(std::size_t entries) {
    std::size_t runs = entries / REDO_RUN + 1;
    if (runs <= redo_marks_capacity) return 1;
    std::size_t capacity = redo_marks_capacity < 16 ? 16 : redo_marks_capacity;
    while (capacity < runs) capacity *= 2;
    void* grown = std::realloc(redo_marks, capacity * sizeof(run_mark));
    if (grown == nullptr) return 0;
    redo_marks = static_cast<run_mark*>(grown);
    redo_marks_capacity = capacity;
    return 1;
}

static const std::uint8_t* put_new_nodes(const std::uint8_t* p, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t n = from + 1; n <= to; ++n) {
        std::uint8_t code = p[0];
        lib_node& node = lib_pool[n];
        node.pos = p[1];
        node.flags = p[2];
        p += 3;
        node.info = 0;
        node.below = code & NEW_LEAF_COUNT ? 0 : take32(&p);
        std::uint8_t child = code & 3;
        std::uint8_t sibling = code >> 2 & 3;
        node.child = child == LINK_NONE ? 0 : child == LINK_NEXT ? n + 1 : take32(&p);
        node.sibling = sibling == LINK_NONE ? 0 : sibling == LINK_NEXT ? n + node.below + 1 : take32(&p);
    }
    return p;
}

void step_redo(const step_view* v, const step_line* began) {
    kept_row row;
    keep_row(&row);
    const std::uint8_t* p = skip_new_comments(v->comments);
    std::size_t count = 0;
    std::uint32_t last_node = 0;
    while (*p != ENTRY_END && count / REDO_RUN < redo_marks_capacity) {
        if (count % REDO_RUN == 0) redo_marks[count / REDO_RUN] = run_mark{p, last_node};
        entry_read e;
        read_entry(p, &last_node, &e);
        p = e.next;
        ++count;
    }
    lib_top = v->top[1];
    put_new_nodes(p + 1, v->top[0], v->top[1]);
    for (std::size_t run = (count + REDO_RUN - 1) / REDO_RUN; run > 0; --run) {
        entry_read list[REDO_RUN];
        std::size_t in_run = run * REDO_RUN <= count ? REDO_RUN : count % REDO_RUN;
        const std::uint8_t* q = redo_marks[run - 1].at;
        std::uint32_t last = redo_marks[run - 1].last_node;
        for (std::size_t k = 0; k < in_run; ++k) {
            read_entry(q, &last, &list[k]);
            q = list[k].next;
        }
        while (in_run > 0) put_entry(&list[--in_run], began, v->top[0], 1);
    }
    p = v->comments;
    std::uint64_t with_text = take_number(&p);
    std::uint32_t n = v->top[0];
    for (std::uint64_t k = 0; k < with_text; ++k) {
        n += take32(&p);
        step_put_comment(n, p + 1, p[0]);
        p += 1 + p[0];
    }
    free_head = v->free[1];
    lib_used = v->used[1];
    give_row_back(&row);
}
