#!/usr/bin/env bash
# Ctrl-C copies the line and its sub-tree to a new file, Ctrl-R goes on to a
# second library, and Ctrl-A merges the copy into it.
source "$(dirname "$0")/lib.sh"

e2e_open "one"
e2e_keys Return Right space                 # move 2 on (9,8)
e2e_wait_stone 9 8 1
e2e_keys b ctrl+c
e2e_wait_text 17 50 79 ink                  # "Copy sub-tree to a new file?"
e2e_keys y t w o Return
e2e_wait_bytes "$WORK/TWO.DAT" "78 00 79 40"
e2e_keys ctrl+r                             # still changed: "Save data?"
e2e_wait_text 17 50 79 ink
e2e_keys n

listing_shows_both() { grep -q "ONE *TWO\|TWO *ONE" "$WORK/app.out" && echo yes || echo no; }
poll_until yes "the second listing with ONE and TWO" listing_shows_both
e2e_type_line "three"
e2e_wait_window
e2e_wait_stone 8 8 1
e2e_keys Return ctrl+a
e2e_wait_text 17 50 79 ink                  # "Add table from file?"
e2e_keys y t w o Return
e2e_wait_stone 9 8 1                        # the merged move, now the current line
e2e_keys ctrl+q y
e2e_expect_exit 0
[ "$(hex_of "$WORK/THREE.DAT")" = "78 00 79 40" ] || fail "THREE.DAT holds $(hex_of "$WORK/THREE.DAT")"
[ ! -e "$WORK/ONE.DAT" ] || [ "$(hex_of "$WORK/ONE.DAT")" = "78 00" ] || fail "ONE.DAT was saved after n"
echo PASS
