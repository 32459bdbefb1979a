#!/usr/bin/env bash
# A comment typed with the keyboard's own ä and Ö is saved in its 7-bit form
# with the mark; find-mark and the search reach the commented move.
source "$(dirname "$0")/lib.sh"

e2e_open "com"
e2e_wait_stone 8 8 1
e2e_keys Return Right space                 # Update Mode, move 2 on (9,8)
e2e_wait_stone 9 8 1
e2e_keys e adiaeresis shift+Odiaeresis x Return m ctrl+s
# root; (9,8) leaf + comment + mark; ä Ö x(end) and the pad byte
e2e_wait_bytes "$WORK/COM.DAT" "78 00 79 70 7b 5c f8 00"

e2e_keys b                                  # back to the root: (9,8) is a reply marker
e2e_wait_stone 9 8 0
e2e_keys f                                  # find the mark: the line goes to (9,8)
e2e_wait_text 17 50 79 ink                  # "Find next mark?"
e2e_wait_stone 9 8 1
e2e_keys n                                  # stay at the hit
e2e_keys b s adiaeresis Return              # search for ä from the root
e2e_wait_stone 9 8 1
e2e_keys y                                  # go on: no more comments, line restored
e2e_wait_text 19 50 79 ink                  # "No more comments"
e2e_wait_stone 9 8 0

e2e_keys ctrl+q
e2e_expect_exit 0
echo PASS
