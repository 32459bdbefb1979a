#!/usr/bin/env bash
# A new library in the real window: the file is written at once, moves are
# added with the keyboard and saved, Display Mode walks them, and Ctrl-Q
# leaves with status 0.
source "$(dirname "$0")/lib.sh"

e2e_start_x
e2e_start_app
e2e_type_line "new"
e2e_wait_window

e2e_wait_bytes "$WORK/NEW.DAT" "78 00"
e2e_wait_board 8 8 "$BLUE"                  # the centre stone
e2e_wait_text 3 50 70 ink                   # the version line

e2e_keys Return Right space Right space Up  # Update Mode, o on (9,8), x on (10,8)
e2e_wait_board 10 8 "$BLUE"
[ "$(board_colour 9 8)" = "$GREY" ] || fail "the ring on (9,8) is not hollow"

e2e_keys ctrl+s
e2e_wait_bytes "$WORK/NEW.DAT" "78 00 79 00 7a 40"

# Display Mode walks the tree: back to the root, then Space plays the one
# known reply wherever the cursor is, and D follows the forced line.
e2e_keys Return b b
e2e_wait_stone 9 8 0
e2e_keys Down Down space
e2e_wait_stone 9 8 1
e2e_keys b d
e2e_wait_stone 10 8 1

e2e_keys ctrl+q
e2e_expect_exit 0
echo "PASS"
