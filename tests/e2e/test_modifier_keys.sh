#!/usr/bin/env bash
# Keys with modifiers that a PC makes keys of their own do nothing: Alt+B
# takes no move back, Ctrl+Up and Shift+Left move no cursor, Ctrl+F12 shows
# no debug rows; Ctrl-Left still reaches the comment editor.
source "$(dirname "$0")/lib.sh"

e2e_open "mod"
e2e_keys Return Right space                 # move 2 on (9,8), the cursor there
e2e_wait_stone 9 8 1
e2e_keys alt+b ctrl+Up shift+Left alt+Down ctrl+F12 Down space   # only Down and Space act
e2e_wait_stone 9 9 1
e2e_wait_stone 9 8 1                        # move 2 is still on the board
e2e_wait_text 13 50 79 empty                # no debug rows
e2e_keys e a space b ctrl+Left c Return ctrl+s
# root, (9,8), (9,9) with the comment "a cb" (bytes 61 20 63 e2)
e2e_wait_bytes "$WORK/MOD.DAT" "78 00 79 00 89 60 61 20 63 e2"
e2e_keys ctrl+q
e2e_expect_exit 0
echo PASS
