// The status rows: move number and mark, Var counts, free space, the comment
// of the current move and the debug values.
#include "screen/status.h"

#include <cstdio>

#include "state/state.h"
#include <cinttypes>

#include "comments/store.h"
#include "screen/panel.h"

std::uint16_t show_index = 0;

void show_move_row() {
    show_at(6, 50, "Move : %2d", move_count);
    if (lib_pool[the_index].flags & FLAG_MARK) show_at(6, 62, "*** MARK ***");
}

// Every node keeps the count of the moves below it; the replies are counted
// here. The row is written only when the current node changed since it was
// last written.
void show_var_row(int flag) {
    if (flag == 0) {
        text_cell(7, 50);
        var_node = 0;
        return;
    }
    if (the_index == var_node) return;
    std::uint32_t children = 0;
    for (std::uint32_t cur = lib_pool[the_index].child; cur != 0; cur = lib_pool[cur].sibling) ++children;
    show_at(7, 50, "Var  : %2" PRIu32 " of %" PRIu32, children, lib_pool[the_index].below);
    var_node = the_index;
}

// The rows are cleared in both modes, so leaving Update Mode empties them.
void show_space_rows() {
    if (!update_mode) {
        text_cell(9, 50);
        text_cell(10, 50);
        text_cell(11, 50);
        return;
    }
    show_at(9, 50, "SPACE LEFT");
    // A count of more digits than five pushes "Updated" to the right, one
    // blank behind it.
    char count[16];
    int digits = std::snprintf(count, sizeof count, "%5" PRIu32, lib_size - lib_used);
    int updated_col = digits <= 7 ? 65 : 58 + digits;
    show_at(10, 50, "Lib  : %s", count);
    if (modified) show_at(10, updated_col, "Updated");
    else text_cell(10, updated_col);
    show_at(11, 50, "Info : %5" PRIu32, info_free);
}

// The comment is copied as it is: a '%' in it is no format directive.
void show_comment_row() {
    load_comment(the_index, 1);
    text_cell(1, 1);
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
    show_at(13, 50, "the_index : %3" PRIu32, the_index);
    show_at(14, 50, "pos       : %3d", lib_pool[the_index].pos);
}
