// The status rows: move number and mark, Var counts, free space, the comment
// of the current move and the debug values.
#include "screen/status.h"

#include <cinttypes>
#include <cstdio>

#include "state/state.h"
#include "comments/store.h"
#include "files/names.h"
#include "screen/panel.h"
#include "screen/rows.h"

std::uint16_t show_index = 0;

void show_move_row() {
    show_at(ROW_MOVE, COL_PANEL, "Move : %2d", move_count);
    if (lib_pool[the_index].flags & FLAG_MARK) show_at(ROW_MOVE, COL_MARK, "*** MARK ***");
}

// Every node keeps the count of the moves below it; the replies are counted
// here. The row is written only when the current node changed since it was
// last written.
void show_var_row(int flag) {
    if (flag == 0) {
        text_cell(ROW_VAR, COL_PANEL);
        var_node = 0;
        return;
    }
    if (the_index == var_node) return;
    std::uint32_t children = 0;
    for (std::uint32_t cur = lib_pool[the_index].child; cur != 0; cur = lib_pool[cur].sibling) ++children;
    show_at(ROW_VAR, COL_PANEL, "Var  : %2" PRIu32 " of %" PRIu32, children, lib_pool[the_index].below);
    var_node = the_index;
}

// The rows are cleared in both modes, so leaving Update Mode empties them.
void show_space_rows() {
    if (!update_mode) {
        text_cell(ROW_SPACE_TITLE, COL_PANEL);
        text_cell(ROW_LIB, COL_PANEL);
        text_cell(ROW_INFO, COL_PANEL);
        return;
    }
    show_at(ROW_SPACE_TITLE, COL_PANEL, "SPACE LEFT");
    // A count of more digits than five pushes "Updated" to the right, one
    // blank behind it.
    char count[16];
    int digits = std::snprintf(count, sizeof count, "%5" PRIu32, lib_size - lib_used);
    int updated_col = digits <= 7 ? COL_UPDATED : COL_PANEL + 8 + digits;
    show_at(ROW_LIB, COL_PANEL, "Lib  : %s", count);
    if (modified) show_at(ROW_LIB, updated_col, "Updated");
    else text_cell(ROW_LIB, updated_col);
    show_at(ROW_INFO, COL_PANEL, "Info : %5" PRIu32, info_free);
}

// The comment is copied as it is: a '%' in it is no format directive.
void show_comment_row() {
    load_comment(the_index, 1);
    text_cell(ROW_TOP, COL_TOP);
    if (comment_len == 0) return;
    int n = 0;
    msg_buf[n++] = 'C';
    msg_buf[n++] = ':';
    msg_buf[n++] = ' ';
    for (int k = 1; k <= comment_len && k <= COMMENT_MAX; ++k) msg_buf[n++] = static_cast<char>(comment_buf[k]);
    msg_buf[n] = '\0';
    show_msg();
}

void show_debug_rows() {
    if (!show_index) return;
    show_at(ROW_COUNT_1, COL_PANEL, "the_index : %3" PRIu32, the_index);
    show_at(ROW_COUNT_2, COL_PANEL, "pos       : %3d", lib_pool[the_index].pos);
}

void show_status_rows() {
    show_at(ROW_FILE, COL_PANEL, "File : %s", file_name);
    show_move_row();
    show_var_row(1);
    show_space_rows();
    show_comment_row();
    show_debug_rows();
}
