// The one-line comment editor: its key loop on row 1, the outcome and the
// write-back into the comment area.
#include "comments/editor.h"

#include "state/state.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/panel.h"

std::uint16_t edit_pos = 1;
std::uint16_t edit_max = 0;
std::uint8_t old_text[COMMENT_MAX + 1];
std::uint16_t old_len = 0;
std::uint16_t free_after = 0;

// ---- Buffer edits -------------------------------------------------------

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

// ---- Start --------------------------------------------------------------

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

static void start_editing() {
    remember_old_text();
    free_after = count_free_after(node_info(the_index));
    int room = info_free + old_len;
    edit_max = static_cast<std::uint16_t>(room >= COMMENT_MAX ? COMMENT_MAX : room);
    show_at(17, 50, "<Edit>   Max   : %d", edit_max);
    edit_pos = 1;
}

// ---- Key loop -----------------------------------------------------------

// The text goes into msg_buf byte by byte: a '%' in a comment is just a character.
static void draw_edit_line() {
    text_cell(1, 1);
    int n = 0;
    msg_buf[n++] = 'E';
    msg_buf[n++] = ':';
    msg_buf[n++] = ' ';
    msg_buf[n++] = '"';
    for (std::uint16_t i = 1; i <= comment_len; ++i) msg_buf[n++] = static_cast<char>(comment_buf[i]);
    msg_buf[n++] = '"';
    msg_buf[n] = '\0';
    show_msg();
    text_at(1, edit_pos + 4);
    msg_buf[0] = static_cast<char>(CP_SHADE);
    msg_buf[1] = '\0';
    show_msg();
}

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

static void extended_key(int scan) {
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

constexpr int EDIT_GOES_ON = 0;
constexpr int EDIT_DONE = 1;        // Enter
constexpr int EDIT_CANCELLED = 2;   // a quit request: the comment stays as it was

// One key of the editor.
static int edit_key(int key) {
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
    } else if (key == KEY_EXTENDED) {
        video_present_before_key();
        extended_key(kbd_getch());
    }
    return EDIT_GOES_ON;
}

// Returns EDIT_DONE or EDIT_CANCELLED.
static int run_key_loop() {
    for (;;) {
        draw_edit_line();
        show_at(18, 50, "Pos: %2d, Length: %2d", edit_pos, comment_len);
        video_present_before_key();
        int outcome = edit_key(kbd_getch());
        if (outcome != EDIT_GOES_ON) return outcome;
    }
}

// ---- Outcome and write-back ---------------------------------------------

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

static void report_outcome() {
    text_cell(18, 50);
    const char* message = "Unchanged comment";
    if (comment_len == 0) {
        message = old_len > 0 ? "Deleted comment" : "No comment";
        if (old_len > 0) modified = 1;
    } else if (old_len == 0) {
        message = "Added comment";
        modified = 1;
    } else if (!same_as_old_text()) {
        message = "Updated comment";
        modified = 1;
    }
    show_at(17, 50, "%s", message);
}

// Returns what store_comment returned, or 1 when there was nothing to store.
static int write_back() {
    if (comment_len == 0) {
        release_comment(the_index, 1);
        return 1;
    }
    if (old_len > 0 && old_len + free_after >= comment_len) {
        release_comment(the_index, 0);
        return store_comment(the_index, 1);
    }
    release_comment(the_index, 1);
    recount_info_free();
    if (info_free - info_holes < comment_len) lib_pool[the_index].info = compact_info_area(comment_len);
    return store_comment(the_index, 1);
}

void edit_comment() {
    if (node_info(the_index) == 0 && info_free == 0) {
        show_at(17, 50, "No remaining space!");
        return;
    }
    start_editing();
    // Nothing has touched the comment area yet, so a cancelled edit leaves it.
    if (run_key_loop() == EDIT_CANCELLED) return;
    trim_text();
    report_outcome();
    if (!write_back()) show_at(19, 50, "ERROR: Failed to add comment");
}
