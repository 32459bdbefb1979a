#!/usr/bin/env bash
# A sub-tree deleted after two yes answers is gone from the saved file; leaving
# a changed library asks "Save data?": y saves, n keeps the file as it was.
source "$(dirname "$0")/lib.sh"

e2e_open "del"
e2e_wait_bytes "$WORK/DEL.DAT" "78 00"
e2e_keys Return Right space Right space     # moves 2 and 3
e2e_wait_stone 10 8 1
e2e_keys b ctrl+d                           # delete move 2 and its reply
e2e_wait_text 17 50 79 ink                  # "Delete 2 moves ?"
e2e_keys y
e2e_keys y                                  # "Are you really sure ?"
e2e_wait_stone 9 8 0
e2e_keys ctrl+q                             # changed: "Save data?"
e2e_wait_text 17 50 79 ink
e2e_keys y
e2e_expect_exit 0
[ "$(hex_of "$WORK/DEL.DAT")" = "78 00" ] || fail "DEL.DAT holds $(hex_of "$WORK/DEL.DAT")"

e2e_open "del"                              # again, and leave without saving
e2e_wait_stone 8 8 1
e2e_keys Return Up space
e2e_wait_stone 8 7 1
e2e_keys ctrl+q
e2e_wait_text 17 50 79 ink
e2e_keys n
e2e_expect_exit 0
[ "$(hex_of "$WORK/DEL.DAT")" = "78 00" ] || fail "n saved: DEL.DAT holds $(hex_of "$WORK/DEL.DAT")"
echo PASS
