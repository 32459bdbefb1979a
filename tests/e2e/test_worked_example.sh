#!/usr/bin/env bash
# The library of the file format's worked example, typed in with the keys,
# is saved byte for byte: the centre, replies (7,7) and (9,7), the answer
# (8,6) to the first, and the second marked with the comment "Win".
source "$(dirname "$0")/lib.sh"

e2e_open "work"
e2e_wait_bytes "$WORK/WORK.DAT" "78 00"
e2e_keys Return Up Left space               # (7,7)
e2e_wait_stone 7 7 1
e2e_keys Up Right space                     # (8,6), answer to (7,7)
e2e_wait_stone 8 6 1
e2e_keys b b Right Right space              # back to the root, then (9,7)
e2e_wait_stone 9 7 1
e2e_keys e shift+w i n Return m ctrl+s
e2e_wait_bytes "$WORK/WORK.DAT" "78 00 67 80 58 40 69 70 57 69 ee 00"
e2e_keys ctrl+q                             # saved: leaves without a question
e2e_expect_exit 0
echo PASS
