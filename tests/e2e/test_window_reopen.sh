#!/usr/bin/env bash
# The window for the next library (Ctrl-R) opens at the scale the last one
# had: dragged to scale 3, the next opens at scale 3, and the mouse finds
# its points there.
source "$(dirname "$0")/lib.sh"

XVFB_SCREEN=2400x1200x24
e2e_open "one"
W=${PICTURE[0]} H=${PICTURE[1]}             # the screen's, or the surround's when it is shown
e2e_wait_size $((2 * W))x$((2 * H))
xdotool windowsize "$WIN" $((3 * W + 40)) $((3 * H + 10))   # scale 3 with bars
e2e_wait_size $((3 * W + 40))x$((3 * H + 10))
e2e_keys ctrl+r

listings() { grep -c "Directory listing" "$WORK/app.out" || true; }
poll_until 2 "the second listing" listings
e2e_type_line "two"
e2e_wait_window
e2e_wait_size $((3 * W))x$((3 * H))
e2e_keys Return
e2e_click 1 $((13 * 9)) $((13 * 8))
stone() { [ "$(screen_colour $((13 * 9 + 4)) $((13 * 8 + 4)))" = "$BLUE" ] && echo 1 || echo 0; }
poll_until 1 "the clicked move at scale 3" stone
e2e_keys ctrl+q y
e2e_expect_exit 0
[ "$(hex_of "$WORK/TWO.DAT")" = "78 00 79 40" ] || fail "TWO.DAT holds $(hex_of "$WORK/TWO.DAT")"
echo PASS
