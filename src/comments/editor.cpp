// The one-line comment editor as a model over comment_buf: the old text
// kept, each key's edit, the outcome and the write-back into the comment
// area. The command reads the keys and draws the rows.
#include "comments/editor.h"

#include "state/state.h"
#include "comments/store.h"
#include "library/pool.h"
#include "platform/keys.h"

std::uint16_t edit_pos = 1;
std::uint16_t edit_max = 0;
std::uint8_t old_text[COMMENT_MAX + 1];
std::uint16_t old_len = 0;
std::uint16_t free_after = 0;

// ---------------------------------------------------------------------------
// Buffer edits

void insert_char(std::uint8_t ch, std::uint16_t pos) {
    for (std::uint16_t i = comment_len; i >= pos; --i) comment_buf[i + 1] = comment_buf[i];
    comment_buf[pos] = ch;
    ++comment_len;
}

void delete_char(std::uint16_t pos) {
    for (std::uint16_t i = pos; i < comment_len; ++i) comment_buf[i] = comment_buf[i + 1];
    --comment_len;
}

// The position past the text holds no character and is never a space.
static int is_space_at(std::uint16_t pos) {
    return pos >= 1 && pos <= comment_len && comment_buf[pos] == ' ';
}

void word_left(std::uint16_t* pos) {
    std::uint16_t p = *pos;
    if (p > 1 && is_space_at(p - 1)) --p;
    while (p > 1 && is_space_at(p)) --p;
    while (p > 1 && !is_space_at(p - 1)) --p;
    *pos = p;
}

void word_right(std::uint16_t* pos) {
    std::uint16_t p = *pos;
    while (p <= comment_len && comment_buf[p] != ' ') ++p;
    while (p <= comment_len && comment_buf[p] == ' ') ++p;
    *pos = p;
}

// ---------------------------------------------------------------------------
// Start

// Holes right after the old run may be reused when the text grows in place;
// the tail beyond info_next is never counted, and no text needs more than
// a comment's length of them.
static std::uint16_t count_free_after(std::uint32_t info) {
    if (info == 0) return 0;
    std::uint32_t p = info;
    while ((info_area[p] & 0x80) == 0) ++p;
    std::uint16_t count = 0;
    for (++p; p < info_next && info_area[p] == 0 && count < COMMENT_MAX; ++p) ++count;
    return count;
}

static void remember_old_text() {
    load_comment(the_index, 1);
    for (std::uint16_t i = 1; i <= comment_len; ++i) old_text[i] = comment_buf[i];
    old_len = comment_len;
}

int comment_edit_begin() {
    if (node_info(the_index) == 0 && info_free == 0) return COMMENT_NO_SPACE;
    remember_old_text();
    free_after = count_free_after(node_info(the_index));
    int room = info_free + old_len;
    edit_max = static_cast<std::uint16_t>(room >= COMMENT_MAX ? COMMENT_MAX : room);
    edit_pos = 1;
    return COMMENT_EDITING;
}

// ---------------------------------------------------------------------------
// Keys

static void type_char(std::uint8_t ch) {
    if (comment_len >= edit_max) return;
    insert_char(ch, edit_pos);
    ++edit_pos;
}

static void restore_old_text() {
    for (std::uint16_t i = 1; i <= old_len; ++i) comment_buf[i] = old_text[i];
    comment_len = old_len;
    edit_pos = 1;
}

void edit_scan_key(int scan) {
    switch (scan) {
    case SCAN_HOME: edit_pos = 1; break;
    case SCAN_LEFT: if (edit_pos > 1) --edit_pos; break;
    case SCAN_RIGHT: if (edit_pos <= comment_len) ++edit_pos; break;
    case SCAN_END: edit_pos = comment_len + 1; break;
    case SCAN_INS: restore_old_text(); break;
    case SCAN_DEL: if (edit_pos <= comment_len) delete_char(edit_pos); break;
    case SCAN_CTRL_LEFT: word_left(&edit_pos); break;
    case SCAN_CTRL_RIGHT: word_right(&edit_pos); break;
    default: break;
    }
}

int edit_key(int key) {
    if (key >= 32 && key <= 126) {
        std::uint8_t ch = static_cast<std::uint8_t>(key);
        to_display_char(&ch);
        type_char(ch);
    } else if (is_national_letter(key)) {
        type_char(static_cast<std::uint8_t>(key));
    } else if (key == KEY_BACKSPACE) {
        if (edit_pos > 1) {
            --edit_pos;
            delete_char(edit_pos);
        }
    } else if (key == KEY_ENTER) {
        return EDIT_DONE;
    } else if (key == KEY_QUIT_REQUEST) {
        return EDIT_CANCELLED;
    } else if (key == KEY_ESC) {
        comment_len = 0;
        edit_pos = 1;
    }
    return EDIT_GOES_ON;
}

// ---------------------------------------------------------------------------
// Outcome and write-back

static void trim_text() {
    while (comment_len > 0 && comment_buf[1] == ' ') delete_char(1);
    while (comment_len > 0 && comment_buf[comment_len] == ' ') delete_char(comment_len);
}

static int same_as_old_text() {
    if (comment_len != old_len) return 0;
    for (std::uint16_t i = 1; i <= comment_len; ++i)
        if (comment_buf[i] != old_text[i]) return 0;
    return 1;
}

// Deleting a comment, adding one and changing one are changes to save.
static int outcome() {
    if (comment_len == 0) return old_len > 0 ? COMMENT_DELETED : COMMENT_NONE;
    if (old_len == 0) return COMMENT_ADDED;
    return same_as_old_text() ? COMMENT_UNCHANGED : COMMENT_UPDATED;
}

int comment_edit_end() {
    trim_text();
    int result = outcome();
    if (result != COMMENT_UNCHANGED && result != COMMENT_NONE) modified = 1;
    return result;
}

// How the write-back goes, from comment_write_begin to comment_write_end.
constexpr int WRITE_NOTHING = 0;     // no text: the old one is gone
constexpr int WRITE_IN_PLACE = 1;    // over the old run and the holes behind it
constexpr int WRITE_ANEW = 2;        // where the store puts a new text
static int write_kind = WRITE_NOTHING;

int comment_write_begin() {
    if (comment_len == 0) {
        release_comment(the_index, 1);
        write_kind = WRITE_NOTHING;
        return 0;
    }
    if (old_len > 0 && old_len + free_after >= comment_len) {
        release_comment(the_index, 0);
        write_kind = WRITE_IN_PLACE;
        return 0;
    }
    release_comment(the_index, 1);
    recount_info_free();
    write_kind = WRITE_ANEW;
    return store_needs_compaction(comment_len);
}

void comment_write_compacted(std::uint32_t offset) {
    lib_pool[the_index].info = offset;
}

int comment_write_end() {
    if (write_kind == WRITE_NOTHING) return COMMENT_STORED;
    return store_comment(the_index, 1) ? COMMENT_STORED : COMMENT_STORE_FAILED;
}
