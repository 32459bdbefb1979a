// The comment editor's key loop and its rows: the keys go to the editor's
// model (comments/editor), the rows and the outcome to the panel.
#include "app/comment_edit.h"

#include "state/state.h"
#include "comments/editor.h"
#include "comments/store.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/tree_reports.h"

std::uint32_t compact_comment_area(std::uint32_t need) {
    show_compacting();
    return compact_info_area(need);
}

// Returns EDIT_DONE or EDIT_CANCELLED.
static int run_key_loop() {
    for (;;) {
        show_edit_rows(edit_pos);
        video_present_before_key();
        int key = kbd_getch();
        int outcome = EDIT_GOES_ON;
        if (key == KEY_EXTENDED) {
            video_present_before_key();
            edit_scan_key(kbd_getch());
        } else {
            outcome = edit_key(key);
        }
        if (outcome != EDIT_GOES_ON) return outcome;
    }
}

static void write_back() {
    if (comment_write_begin()) comment_write_compacted(compact_comment_area(comment_len));
    show_comment_store(comment_write_end());
}

void edit_comment_command() {
    if (comment_edit_begin() == COMMENT_NO_SPACE) {
        show_no_comment_space();
        return;
    }
    show_edit_max(edit_max);
    // Nothing has touched the comment area yet, so a cancelled edit leaves it.
    if (run_key_loop() == EDIT_CANCELLED) return;
    show_comment_outcome(comment_edit_end());
    write_back();
}
