#!/usr/bin/env bash
# The window's scale: dragged to any size, the picture is drawn at the
# largest whole scale that fits, centred between black bars; F11 makes the
# window cover the display and brings it back to its place and size, and the
# program never sees the key; the window opens at the scale of the display's
# pixel density, or at the one preferred, within the display.
source "$(dirname "$0")/lib.sh"

RED="170 0 0"
BLACK="0 0 0"

# Checks the screenshot's pixel ($1, $2) against colour $3.
expect_pixel() {
  local got
  got="$("$E2E_TOOL" pixel "$WORK/shot.ppm" "$1" "$2")"
  [ "$got" = "$3" ] || fail "window pixel ($1, $2) is '$got', expected '$3' ($4)"
}

# The picture at scale $1 with its top left at window pixel ($2, $3), bars around it.
expect_picture_at() {
  local s=$1 x=$2 y=$3
  e2e_shot
  expect_pixel "$x" "$y" "$BLUE" "the screen's top left"
  expect_pixel $((x + s - 1)) $((y + s - 1)) "$BLUE" "the screen's top left, scaled"
  expect_pixel $((x + s)) "$y" "$GREY" "right of the screen's top left pixel"
  expect_pixel $((x + 640 * s - 1)) $((y + 200 * s - 1)) "$RED" "the screen's bottom right"
  [ "$x" -gt 0 ] && expect_pixel $((x - 1)) "$y" "$BLACK" "the bar left of the picture"
  [ "$y" -gt 0 ] && expect_pixel "$x" $((y - 1)) "$BLACK" "the bar above the picture"
  local grey
  grey="$("$E2E_TOOL" count "$WORK/shot.ppm" "$x" "$y" $((x + 640 * s - 1)) $((y + 200 * s - 1)) $GREY)"
  [ "$grey" = $((640 * 200 * s * s - 2 * s * s)) ] || fail "the picture at scale $s is not whole: $grey grey pixels"
}

window_place() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  echo "${X},${Y} ${WIDTH}x${HEIGHT}"
}

scale_is() { e2e_keys v; e2e_driver_says "scale $1"; }

XVFB_SCREEN=2400x1200x24
e2e_start_driver
e2e_wait_size 1280x400
expect_picture_at 2 0 0

# Sizes dragged to: the scale and the picture's place in the window.
sizes=(
  # width height   scale left top
  "2000 1000       3 40 200"
  "1919 600        2 319 100"
  "1920 601        3 0 0"
  "700 1100        1 30 450"
  "1281 401        2 0 0"
)
xdotool windowmove "$WIN" 0 0
for c in "${sizes[@]}"; do
  read -r w h s x y <<<"$c"
  xdotool windowsize "$WIN" "$w" "$h"
  e2e_wait_size "${w}x${h}"
  scale_is "$s"
  expect_picture_at "$s" "$x" "$y"
done

# F11 and back, with no window manager: a borderless window over the display.
xdotool windowsize "$WIN" 1280 400
e2e_wait_size 1280x400
xdotool windowmove "$WIN" 100 150
poll_until "100,150 1280x400" "the window's place" window_place
lines_before="$(wc -l <"$WORK/driver.out")"
e2e_keys F11
poll_until "0,0 2400x1200" "the window in full screen" window_place
scale_is 2                                  # in full screen: the scale it goes back to
expect_picture_at 3 240 300                 # 2400 x 1200 holds scale 3, centred
e2e_keys F11
poll_until "100,150 1280x400" "the window back from full screen" window_place
expect_picture_at 2 0 0
scale_is 2
grep -q '^key' "$WORK/driver.out" && fail "F11 reached the program: $(grep '^key' "$WORK/driver.out" | head -n 1)"
[ "$(wc -l <"$WORK/driver.out")" = $((lines_before + 2)) ] || fail "F11 gave the program something"
# The surround turned on in full screen: back from it, the window holds the
# surround at the scale it had, where it was.
e2e_keys F11
poll_until "0,0 2400x1200" "the window in full screen again" window_place
e2e_keys s
e2e_driver_says "surround 1"
e2e_picture_surround
e2e_keys F11
poll_until "100,150 1344x572" "the window back, with the surround" window_place
[ "$(screen_colour 0 0)" = "$BLUE" ] || fail "the screen is not at its place in the surround"
e2e_keys s
e2e_driver_says "surround 0"
e2e_picture_screen
e2e_wait_size 1280x400
grep -q '^key' "$WORK/driver.out" && fail "F11 reached the program"
# With Shift it is no longer the window's key.
e2e_keys shift+F11
e2e_driver_says "key 0 133"
e2e_keys q
e2e_wait_exit

# The scale the window opens at: display density, preferred scale, display size.
opening=(
  # dpi  screen         preferred  window
  "96    2400x1200x24   0          1280x400"
  "144   2400x1200x24   0          1920x600"
  "192   3000x1500x24   0          2560x800"
  "192   1600x1000x24   0          1280x400"
  "288   3000x1500x24   0          2560x800"
  "48    2400x1200x24   0          640x200"
  "96    2400x1200x24   3          1920x600"
  "96    1600x1000x24   5          1280x400"
)
for c in "${opening[@]}"; do
  read -r XVFB_DPI XVFB_SCREEN preferred size <<<"$c"
  e2e_lose_display
  e2e_start_driver screen "$preferred"
  e2e_wait_size "$size"
  scale_is $((${size%x*} / 640))
  e2e_keys q
  e2e_wait_exit
done
echo PASS
