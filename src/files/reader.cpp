// Reading a library file into the open library: a start-up load into the
// empty pool, or a merge of a table into the open library.
//
// The records are laid onto the current line itself: move_path[d] holds the
// node placed last at depth d. Remembered depths (FLAG_SIBLING) live on
// walk_stack, and FLAG_LEAF takes one back. Nodes that existed before are
// only followed, never changed.
//
// The reader survives any bytes. A file may break the format in these ways,
// and the first fault found is reported as "DAMAGED FILE: ..." on message
// row 17 in place of the file's name, so it goes with the next key like the
// rest of the report:
// - it ends inside a record (the half record is dropped) or inside a comment
//   (the comment keeps what was read, end mark on its last byte);
// - a comment runs past 70 bytes: it is cut to 70 and read on to its real
//   end, in byte pairs, so the records behind it stay in step;
// - a comment byte has code 0: it is dropped, since a 0 in info_area would
//   read as a hole;
// - a record is no square code, stands beside the root (depth 1 after the
//   first record), or lies deeper than 225 moves: it is skipped and counted
//   with the skipped moves, and so is every record below it. `depth` keeps
//   the file's own depth throughout, so the FLAG_SIBLING / FLAG_LEAF pairs
//   keep matching and the first record back at the bad record's depth or
//   above is read normally again;
// - more branches are pending than walk_stack holds: the extra FLAG_SIBLING
//   is not remembered.
#include "files/reader.h"

#include "state/state.h"
#include "files/names.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/lib_file.h"
#include "screen/panel.h"

std::uint16_t records_read = 0;
std::uint16_t added = 0;
std::uint16_t skipped_moves = 0;
std::uint16_t comments_stored = 0;
std::uint16_t skipped_comments = 0;
std::uint16_t marks_added = 0;
std::uint16_t first_added = 0;
std::uint16_t read_damage = 0;

static std::uint16_t is_new = 0;
static std::uint16_t depth = 0;        // the file's depth of the record placed last
static std::uint16_t skip_depth = 0;   // depth of the bad record being skipped, 0 = none
static int depth_top = 0;              // remembered depths on walk_stack

static void note_damage(std::uint16_t code) {
    if (read_damage == 0) read_damage = code;
}

// ---------------------------------------------------------------------------
// Comments

// Keeps one comment byte in comment_buf[1..*len]; returns nonzero when the
// byte ends the comment. The length stays in a local while the bytes come,
// which keeps this loop, the reader's hottest, out of memory round trips.
static int take_comment_byte(int byte, std::uint16_t* len) {
    if ((byte & 0x7F) == 0) {
        note_damage(DAMAGE_BAD_COMMENT);
    } else if (*len < COMMENT_MAX) {
        comment_buf[++*len] = static_cast<std::uint8_t>(byte);
    } else {
        note_damage(DAMAGE_LONG_COMMENT);
    }
    return byte & 0x80;
}

void read_comment_bytes() {
    std::uint16_t len = 0;
    for (;;) {
        int a = lf_read_byte();
        if (a < 0) {
            note_damage(DAMAGE_CUT_OFF);
            break;
        }
        int b = lf_read_byte();
        if (take_comment_byte(a, &len)) {
            if (b < 0) note_damage(DAMAGE_CUT_OFF);   // the pad byte is missing
            break;
        }
        if (b < 0) {
            note_damage(DAMAGE_CUT_OFF);
            break;
        }
        if (take_comment_byte(b, &len)) break;
    }
    comment_len = len;
    // A cut comment ends where it was cut, like any comment, with the end mark.
    if (comment_len > 0) comment_buf[comment_len] |= 0x80;
}

// ---------------------------------------------------------------------------
// Depth bookkeeping

static int is_square(int pos) {
    return (pos & 0x0F) != 0 && pos <= 239;
}

// The record just handled lies at depth d; the_index is its node (or its
// parent's, when it was skipped). Depths beyond the line stay at move_path[225].
static void enter_depth(std::uint16_t d) {
    depth = d;
    if (d <= MAX_LINE) {
        move_count = d;
        move_path[d] = the_index;
    }
}

// After FLAG_LEAF: the next record goes below the node at depth d.
static void back_to_depth(std::uint16_t d) {
    depth = d;
    move_count = d < 1 ? 1 : (d > MAX_LINE ? MAX_LINE : d);
    the_index = move_path[move_count];
}

static void remember_depth() {
    if (depth_top < WALK_STACK_SIZE) walk_stack[depth_top++] = depth;
    else note_damage(DAMAGE_BRANCHES);
}

// ---------------------------------------------------------------------------
// Laying out the records

static void place_first(std::uint8_t flags) {
    if (the_index == 0) {
        std::uint16_t root = node_alloc();
        if (root != 0) {
            node_init(root, CENTRE_POS, flags);
            first_added = root;
            added = 1;
            is_new = 1;
        } else {
            skipped_moves++;
        }
        move_path[1] = root;
        the_index = root;
    } else {
        the_index = move_path[1];
    }
    move_count = 1;
    depth = 1;
}

static void place_new(std::uint8_t pos, std::uint8_t flags) {
    std::uint16_t n = node_alloc();
    if (n == 0) {
        skipped_moves++;
        return;
    }
    node_init(n, pos, flags);
    insert_child(the_index, n);
    the_index = n;
    if (first_added == 0) first_added = n;
    added++;
    is_new = 1;
}

static void place_later(int pos, std::uint8_t flags) {
    std::uint16_t d = depth == 0xFFFF ? depth : static_cast<std::uint16_t>(depth + 1);
    if (skip_depth != 0 && d > skip_depth) {   // below a bad record
        skipped_moves++;
        enter_depth(d);
        return;
    }
    skip_depth = 0;
    if (d < 2 || !is_square(pos) || the_index == 0) {
        note_damage(DAMAGE_BAD_SQUARE);
        skip_depth = d;
    } else if (d > MAX_LINE) {
        note_damage(DAMAGE_TOO_DEEP);
        skip_depth = d;
    }
    if (skip_depth != 0) {
        skipped_moves++;
        enter_depth(d);
        return;
    }
    std::uint16_t child = find_child(the_index, static_cast<std::uint8_t>(pos));
    if (child != 0) the_index = child;
    else place_new(static_cast<std::uint8_t>(pos), flags);
    enter_depth(d);
}

static void read_record_comment() {
    read_comment_bytes();
    if (is_new != 1 || comment_len == 0) return;
    if (store_comment(the_index, 0)) comments_stored++;
    else skipped_comments++;
}

static void read_records() {
    records_read = added = skipped_moves = 0;
    comments_stored = skipped_comments = marks_added = 0;
    first_added = 0;
    read_damage = 0;
    depth = 0;
    skip_depth = 0;
    depth_top = 0;
    int first = 1;
    for (;;) {
        int pos = lf_read_byte();
        if (pos < 0) break;
        int flags_read = lf_read_byte();
        if (flags_read < 0) {
            note_damage(DAMAGE_CUT_OFF);
            break;
        }
        std::uint8_t flags = static_cast<std::uint8_t>(flags_read);
        records_read++;
        is_new = 0;
        if (first) place_first(flags);
        else place_later(pos, flags);
        first = 0;
        if (flag_test(FLAG_COMMENT, flags)) read_record_comment();
        if (is_new == 1 && flag_test(FLAG_MARK, flags)) marks_added++;
        if (flag_test(FLAG_SIBLING, flags)) remember_depth();
        if (flag_test(FLAG_LEAF, flags) && depth_top > 0) back_to_depth(walk_stack[--depth_top] - 1);
    }
}

// ---------------------------------------------------------------------------
// After the records: the line, the cursor and the report

static void line_to_root() {
    // The root is always node 1; an empty load leaves no root to stand on.
    if (lib_used > 0) {
        the_index = 1;
        move_count = 1;
        move_path[1] = 1;
    } else {
        the_index = 0;
        move_count = 0;
    }
    var_node = 0;
    cursor_to_pos(CENTRE_POS);
}

static void show_stamp(std::uint16_t date, std::uint16_t time) {
    show_at(19, 50, "%d-%02d-%02d %02d:%02d:%02d", (date >> 9) + 1980, (date >> 5) & 0x0F,
            date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

static void show_counts() {
    if (skipped_moves + skipped_comments != 0) {
        if (skipped_moves != 0) show_at(13, 50, "NO SPACE: Skipped %d moves", skipped_moves);
        if (skipped_comments != 0) show_at(14, 50, "NO SPACE: Skipped %d comments", skipped_comments);
    } else {
        show_at(13, 50, "No of comments : %d", comments_stored);
        show_at(14, 50, "No of marks    : %d", marks_added);
    }
}

const char* damage_text(std::uint16_t code) {
    switch (code) {
    case DAMAGE_CUT_OFF: return "cut off";
    case DAMAGE_LONG_COMMENT: return "comment too long";
    case DAMAGE_BAD_COMMENT: return "bad comment";
    case DAMAGE_BAD_SQUARE: return "bad square";
    case DAMAGE_TOO_DEEP: return "line too deep";
    case DAMAGE_BRANCHES: return "too many branches";
    default: return "unknown";
    }
}

static void show_result() {
    if (added == records_read) {
        show_at(18, 50, "Read %d moves", records_read);
        return;
    }
    show_at(18, 50, "Added %d of %d moves", added, records_read);
    if (added != 0) modified = 1;
    if (first_added != 0) {
        retrace_line(first_added);
        cursor_to_pos(lib_pool[the_index].pos);
    }
}

void read_library_stream() {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    lf_stamp(&date, &time);
    read_records();
    lf_close_read();
    line_to_root();
    show_result();
    show_stamp(date, time);
    show_counts();
    if (read_damage != 0) show_at(17, 50, "DAMAGED FILE: %s", damage_text(read_damage));
}

int read_library_file(const char* message, const char* path) {
    show_at(17, 50, "%s", message);
    if (!lf_open_read(path)) {
        show_at(18, 50, "ERROR: Failed to open file");
        return 0;
    }
    read_library_stream();
    return 1;
}

// A library always has a root. When the file gave none (empty, or it could
// not be opened) the library starts as a new one would, but the file is not
// written: an unreadable library is overwritten only when the user saves.
void load_library() {
    read_library_file(file_name, dat_path);
    if (the_index != 0) return;
    add_or_go(CENTRE_POS);
    modified = 0;
    cursor_to_pos(CENTRE_POS);
}

// ---------------------------------------------------------------------------
// Finding a node below the current one

static std::uint16_t retrace_target = 0;

static int is_retrace_target(std::uint16_t node) {
    return node == retrace_target;
}

void retrace_line(std::uint16_t target) {
    retrace_target = target;
    walk_line_below(is_retrace_target);
}
