#!/usr/bin/env bash
# Closing the window with unsaved changes asks "Save data?" like Ctrl-Q does,
# and so does a termination signal.
source "$(dirname "$0")/lib.sh"

e2e_open "win"
e2e_keys Return Right space
e2e_wait_stone 9 8 1
"$E2E_TOOL" close "$WIN"
e2e_wait_text 17 50 79 ink                  # "Save data?"
kill -0 "$APP_PID" 2>/dev/null || fail "tovrek ended without asking"
e2e_keys y
e2e_expect_exit 0
[ "$(hex_of "$WORK/WIN.DAT")" = "78 00 79 40" ] || fail "WIN.DAT holds $(hex_of "$WORK/WIN.DAT")"

e2e_open "win"                              # the forced line leads to (9,8)
e2e_wait_stone 9 8 1
e2e_keys Return Up space
e2e_wait_stone 9 7 1
kill -TERM "$APP_PID"
e2e_wait_text 17 50 79 ink
e2e_keys y
e2e_expect_exit 0
[ "$(od -An -tx1 "$WORK/WIN.DAT" | wc -w)" = 6 ] || fail "WIN.DAT after the signal: $(hex_of "$WORK/WIN.DAT")"
echo PASS
