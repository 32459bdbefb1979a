#!/usr/bin/env bash
# Closing the window, SIGHUP, SIGTERM or SIGINT while a question, a line
# input or the comment editor is open ends that dialogue as its cancel would
# and asks "Save data?": the y that follows saves and leaves, and the
# dialogue has changed nothing. A close while "Save data?" is asked does not
# answer it.
source "$(dirname "$0")/lib.sh"

# Waits until text row $1, columns $2..$3 no longer holds the ink it held
# ($4): the dialogue's text has given way to "Save data?".
ink_differs() { [ "$(text_ink "$1" "$2" "$3")" != "$4" ] && echo yes || echo no; }
e2e_wait_text_change() { poll_until yes "text row $1 columns $2..$3 changing" ink_differs "$@"; }

e2e_open "dlg"
e2e_keys Return Right space Right space b   # moves 2 and 3, back on move 2
e2e_wait_stone 10 8 0
e2e_keys ctrl+d
e2e_wait_text 17 50 79 ink                  # "Delete 2 moves ?"
before="$(text_ink 17 50 79)"
"$E2E_TOOL" close "$WIN"
e2e_wait_text_change 17 50 79 "$before"     # "Save data?"
e2e_keys y
e2e_expect_exit 0
[ "$(hex_of "$WORK/DLG.DAT")" = "78 00 79 00 7a 40" ] || fail "after the close in Delete?: $(hex_of "$WORK/DLG.DAT")"

e2e_open "dlg"                              # the forced line leads to (10,8)
e2e_wait_stone 10 8 1
e2e_keys Return Up space                    # a new move on (10,7): changed
e2e_wait_stone 10 7 1
e2e_keys e a b c
e2e_wait_text 1 1 79 ink                    # the edit line
before="$(text_ink 17 50 79)"               # "<Edit>   Max   : 70"
kill -HUP "$APP_PID"
e2e_wait_text_change 17 50 79 "$before"
e2e_keys y
e2e_expect_exit 0
[ "$(hex_of "$WORK/DLG.DAT")" = "78 00 79 00 7a 00 6a 40" ] || fail "after SIGHUP in the editor: $(hex_of "$WORK/DLG.DAT")"

e2e_open "dlg"
e2e_wait_stone 10 7 1
e2e_keys Return Right space                 # a new move on (11,7)
e2e_wait_stone 11 7 1
e2e_keys ctrl+c
e2e_wait_text 17 50 79 ink                  # "Copy sub-tree to a new file?"
e2e_keys y a b
e2e_wait_text 18 50 79 ink                  # "ab_"
before="$(text_ink 17 50 79)"               # "Enter file name:"
kill -TERM "$APP_PID"
e2e_wait_text_change 17 50 79 "$before"
# Asked on the way out, the question waits for Y or N through another close
# and SIGINT.
"$E2E_TOOL" close "$WIN"
kill -INT "$APP_PID"
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "a close answered Save data?"
e2e_keys y
e2e_expect_exit 0
[ ! -e "$WORK/AB.DAT" ] || fail "the copy was written"
[ "$(hex_of "$WORK/DLG.DAT")" = "78 00 79 00 7a 00 6a 00 6b 40" ] || fail "after SIGTERM in the name: $(hex_of "$WORK/DLG.DAT")"
echo PASS
