#!/usr/bin/env bash
# A window made as large as X allows is harmless: the program goes on and
# saves, and the window is kept within its largest size.
source "$(dirname "$0")/lib.sh"

e2e_open "big"
e2e_keys Return Right space
e2e_wait_stone 9 8 1
xdotool windowsize "$WIN" 32767 32767
sleep 2                                     # the resize reaches the program and is drawn
kill -0 "$APP_PID" 2>/dev/null || fail "tovrek died when its window was resized"
eval "$(xdotool getwindowgeometry --shell "$WIN")"   # WIDTH and HEIGHT
[ "$WIDTH" -le 7680 ] && [ "$HEIGHT" -le 4320 ] || fail "the window is ${WIDTH}x${HEIGHT}"
e2e_keys ctrl+s
e2e_wait_bytes "$WORK/BIG.DAT" "78 00 79 40"
e2e_keys ctrl+q
e2e_expect_exit 0
echo PASS
