#!/usr/bin/env bash
# The mouse in the real window. Update Mode: a click on an empty point adds
# the move, on a stone of the line takes the line back to it; Display Mode:
# a click on a known reply plays it, on a point that is none moves only the
# cursor; the right button and the wheel are B and D; a click off the board
# changes nothing on screen. Then the same through a window dragged larger
# and in full screen, where F11 never reaches the program.
source "$(dirname "$0")/lib.sh"

# 1 when board point ($1, $2) holds a stone, wherever the window places the
# screen: a stone is solid a few pixels off its centre.
stone_at() {
  [ "$(screen_colour $((13 * $1 + 4)) $((13 * $2 + 4)))" = "$BLUE" ] && echo 1 || echo 0
}
wait_stone() { poll_until "$3" "stone on board point ($1,$2)" stone_at "$1" "$2"; }
click_point() { e2e_click "$1" $((13 * $2)) $((13 * $3)); }

# The cursor square's corner: in the text colour where the cursor is.
cursor_at() {
  [ "$(screen_colour $((13 * $1 - 6)) $((13 * $2 - 6)))" = "$BLUE" ] && echo 1 || echo 0
}

XVFB_SCREEN=2400x1200x24   # room for the window dragged larger
e2e_open "mouse"
e2e_wait_stone 8 8 1

# Update Mode: three new moves by clicks, the third at a cell's edge.
e2e_keys Return
click_point 1 9 8
wait_stone 9 8 1
click_point 1 10 8
wait_stone 10 8 1
e2e_click 1 $((13 * 11 + 6)) $((13 * 9 - 6))   # the top right pixel of (11,9)'s cell
wait_stone 11 9 1
# A stone of the line: back to move 2, on (9,8).
click_point 1 9 8
wait_stone 10 8 0
wait_stone 11 9 0
[ "$(stone_at 9 8)" = 1 ] || fail "the move clicked was taken back too"
# Another reply at move 2, then back to move 2 by the right button.
click_point 1 10 9
wait_stone 10 9 1
e2e_click 3 50 50
wait_stone 10 9 0

# Display Mode at move 2, replies (10,8) and (10,9).
e2e_keys Return
click_point 1 12 12                         # no reply: the cursor goes there, nothing is played
poll_until 1 "the cursor on (12,12)" cursor_at 12 12
[ "$(stone_at 12 12)" = 0 ] || fail "a point that is no reply was played"
[ "$(stone_at 10 8)$(stone_at 10 9)" = 00 ] || fail "a reply was played for a click on no reply"
click_point 1 10 8                          # a known reply
wait_stone 10 8 1
click_point 1 8 8                           # the root's stone: back to move 1
wait_stone 10 8 0
wait_stone 9 8 0
xdotool click 5                             # wheel towards the user: D, the forced (9,8)
wait_stone 9 8 1
xdotool click 4                             # wheel away: B
wait_stone 9 8 0
xdotool click 5
wait_stone 9 8 1

# Off the board nothing changes on screen, not even the time.
sleep 1.1                                   # a time shown now would differ
e2e_shot
cp "$WORK/shot.ppm" "$WORK/before.ppm"
e2e_click 1 400 100                         # the panel
e2e_click 1 202 50                          # just right of the board
e2e_click 3 500 150                         # the right button on the panel
sleep 0.5
e2e_shot
cmp -s "$WORK/before.ppm" "$WORK/shot.ppm" || fail "a click off the board changed the screen"

# Dragged larger: scale 3 between bars, the clicks still find their points.
xdotool windowmove "$WIN" 0 0 windowsize "$WIN" 2000 1000
e2e_wait_size 2000x1000
click_point 1 10 9
wait_stone 10 9 1
e2e_click 3 100 100
wait_stone 10 9 0

# Full screen and back: F11 is the window's own key.
e2e_keys F11
e2e_wait_size 2400x1200
click_point 1 10 8
wait_stone 10 8 1
e2e_keys F11
e2e_wait_size 2000x1000
e2e_click 3 100 100
wait_stone 10 8 0

# The library holds what the clicks added: root, (9,8), its replies
# (10,8) with (11,9) after it, and (10,9).
e2e_keys ctrl+s
e2e_wait_bytes "$WORK/MOUSE.DAT" "78 00 79 00 7a 80 8b 40 8a 40"
e2e_keys ctrl+q
e2e_expect_exit 0
echo PASS
