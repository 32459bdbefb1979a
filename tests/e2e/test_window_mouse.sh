#!/usr/bin/env bash
# The window hands the mouse over as the screen's pixels, wherever the
# picture sits: at the opening scale, inside the surround (negative and
# beyond the screen there), and letterboxed in a window dragged larger,
# where the bars around the picture give nothing.
source "$(dirname "$0")/lib.sh"

# Presses button $1 over screen pixel ($2, $3) and waits for the driver to
# report "$4".
expect_press() {
  e2e_click "$1" "$2" "$3"
  e2e_driver_says "$4"
}

# The number of lines the driver has printed.
driver_lines() { wc -l <"$WORK/driver.out"; }

XVFB_SCREEN=2400x1200x24   # room for the window dragged larger
e2e_start_driver
e2e_wait_size 1280x400
cases=(
  # button x y    reported
  "1 0 0          mouse 1 0 0"
  "1 639 199      mouse 1 639 199"
  "1 104 52       mouse 1 104 52"
  "3 300 150      mouse 2 300 150"
  "4 10 10        mouse 3 10 10"
  "5 10 10        mouse 4 10 10"
)
for c in "${cases[@]}"; do
  read -r b x y want <<<"$c"
  expect_press "$b" "$x" "$y" "$want"
done

# The middle button is nobody's.
before="$(driver_lines)"
e2e_click 2 100 100
e2e_keys v
e2e_driver_says "scale 2"
[ "$(driver_lines)" = $((before + 1)) ] || fail "the middle button was handed over"

# Inside the surround the screen's pixels are counted from the screen's corner.
e2e_keys s
e2e_driver_says "surround 1"
e2e_wait_size 1344x572
e2e_picture_surround
cases=(
  "1 -24 -8       mouse 1 -24 -8"
  "1 0 0          mouse 1 0 0"
  "1 639 199      mouse 1 639 199"
  "1 647 277      mouse 1 647 277"
  "3 -1 200       mouse 2 -1 200"
)
for c in "${cases[@]}"; do
  read -r b x y want <<<"$c"
  expect_press "$b" "$x" "$y" "$want"
done
e2e_keys s
e2e_driver_says "surround 0"
e2e_wait_size 1280x400
e2e_picture_screen

# Dragged to 2000 x 1000: scale 3, the picture at (40, 200).
xdotool windowmove "$WIN" 0 0 windowsize "$WIN" 2000 1000
e2e_wait_size 2000x1000
e2e_keys v
e2e_driver_says "scale 3"
expect_press 1 0 0 "mouse 1 0 0"
expect_press 1 639 199 "mouse 1 639 199"
before="$(driver_lines)"
for point in "10 500" "39 200" "1960 799" "1000 199" "1000 800"; do
  # shellcheck disable=SC2086
  xdotool mousemove --window "$WIN" $point click 1
done
expect_press 3 5 5 "mouse 2 5 5"
[ "$(driver_lines)" = $((before + 1)) ] || fail "a press over the bars was handed over: $(tail -n 3 "$WORK/driver.out" | tr '\n' ',')"
# The first and last window pixels of the picture, exactly.
xdotool mousemove --window "$WIN" 40 200 click 1
e2e_driver_says "mouse 1 0 0"
xdotool mousemove --window "$WIN" 1959 799 click 1
e2e_driver_says "mouse 1 639 199"

e2e_keys q
e2e_wait_exit
echo PASS
