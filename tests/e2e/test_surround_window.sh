#!/usr/bin/env bash
# The window composes the surround around the screen while it is shown and
# takes its size, at the scale it had; turned off, it is the screen alone
# again at 1280 x 400, pixel for pixel as before.
source "$(dirname "$0")/lib.sh"

e2e_start_driver
e2e_wait_size 1280x400
e2e_shot
[ "$("$E2E_TOOL" pixel "$WORK/shot.ppm" 0 0)" = "$BLUE" ] || fail "the screen's top left is not at the window's"
[ "$("$E2E_TOOL" pixel "$WORK/shot.ppm" 1279 399)" = "170 0 0" ] || fail "the screen's bottom right is not at the window's"
[ "$("$E2E_TOOL" count "$WORK/shot.ppm" 0 0 1279 399 $GREY)" = $((1280 * 400 - 8)) ] ||
  fail "the screen alone is not all the window holds"

e2e_keys s
e2e_driver_says "surround 1"
e2e_wait_size 1344x572                      # (24 + 640 + 8) x (8 + 200 + 78) at scale 2
e2e_picture_surround
e2e_shot
[ "$("$E2E_TOOL" pixel "$WORK/shot.ppm" 0 0)" = "170 0 170" ] || fail "the surround's top left is not at the window's"
[ "$("$E2E_TOOL" pixel "$WORK/shot.ppm" 2 2)" = "0 170 0" ] || fail "the surround is not drawn"
[ "$(screen_colour 0 0)" = "$BLUE" ] || fail "the screen's top left is not at its place in the surround"
[ "$(screen_colour 639 199)" = "170 0 0" ] || fail "the screen's bottom right is not at its place"
[ "$("$E2E_TOOL" pixel "$WORK/shot.ppm" $((24 * 2 - 1)) $((8 * 2)))" = "0 170 0" ] || fail "the surround is not left of the screen"
[ "$("$E2E_TOOL" count "$WORK/shot.ppm" 48 16 $((48 + 1280 - 1)) $((16 + 400 - 1)) $GREY)" = $((1280 * 400 - 8)) ] ||
  fail "the screen in the surround is not whole"

e2e_keys s
e2e_driver_says "surround 0"
e2e_wait_size 1280x400
e2e_picture_screen
[ "$(screen_colour 0 0)" = "$BLUE" ] || fail "the screen alone is not back at the window's top left"

# An X error for a message to a window that is gone ends nothing.
e2e_keys x
e2e_driver_says "still here"

# Opened with the surround on, the window has its size from the start.
e2e_keys q
e2e_wait_exit
e2e_start_driver surround
e2e_wait_size 1344x572
e2e_keys q
e2e_wait_exit
echo PASS
