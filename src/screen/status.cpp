// The status rows: move number and mark, Var counts, free space, the comment
// of the current move and the debug values.
#include "screen/status.h"

#include "state/state.h"
#include "comments/store.h"
#include "library/pool.h"
#include "screen/panel.h"

std::uint16_t show_index = 0;

void show_move_row() {
    show_at(6, 50, "Move : %2d", move_count);
    if (is_marked(the_index)) show_at(6, 62, "*** MARK ***");
}

// The counts walk the whole sub-tree, so the row is written only when the
// current node changed since it was last written.
void show_var_row(int flag) {
    if (flag == 0) {
        text_cell(7, 50);
        var_node = 0;
        return;
    }
    if (the_index == var_node) return;
    std::uint16_t children = 0;
    std::uint16_t below = 0;
    var_counts(&children, &below);
    show_at(7, 50, "Var  : %2d of %d", children, below);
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
    show_at(10, 50, "Lib  : %5d", LIB_SIZE - lib_used);
    if (modified) show_at(10, 65, "Updated");
    else text_cell(10, 65);
    show_at(11, 50, "Info : %5d", info_free);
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
    show_at(13, 50, "the_index : %3d", the_index);
    show_at(14, 50, "pos       : %3d", lib_pool[the_index].pos);
}
