#!/usr/bin/env bash
# The user's settings through the real program: with no settings file the
# window shows the frame and pane around the screen; F2 and F3 are written
# to the file on the way out and in force at the next start; a damaged file
# is one line on the terminal and the defaults.
source "$(dirname "$0")/lib.sh"

SETTINGS="$XDG_CONFIG_HOME/tovrek/settings"
e2e_default_settings

# Frame and pane on: the window holds the surround at scale 2, the centre
# stone at its place in it, the letters under the board and the pane's text.
e2e_start_x
e2e_start_app
e2e_type_line "lib"
e2e_wait_window
e2e_wait_size 1344x572
e2e_picture_surround
poll_until "$BLUE" "the centre stone in the surround" screen_colour 104 104
e2e_shot
# Under the board (surround rows 210..217) and the pane's first line (222..229).
[ "$("$E2E_TOOL" count "$WORK/shot.ppm" 48 420 $((48 + 420)) 435 $BLUE)" -gt 100 ] || fail "no letters under the board"
[ "$("$E2E_TOOL" count "$WORK/shot.ppm" 16 444 600 459 $BLUE)" -gt 100 ] || fail "no text in the pane"

# F2 off: the screen alone, at 1280 x 400; F3 once: the last move marked.
e2e_keys F2
e2e_wait_size 1280x400
e2e_picture_screen
e2e_keys F3
poll_until "$GREY" "the mark in the middle of the centre stone" screen_colour 104 104
e2e_keys ctrl+q
e2e_expect_exit 0
grep -qx 'frame = off' "$SETTINGS" || fail "frame = off not written: $(cat "$SETTINGS")"
grep -qx 'markers = last' "$SETTINGS" || fail "markers = last not written: $(cat "$SETTINGS")"

# The next start: the screen alone from the first picture, the mark on.
e2e_start_app
e2e_type_line "lib"
e2e_wait_window
e2e_wait_size 1280x400
poll_until "$GREY" "the mark after a restart" screen_colour 104 104
e2e_keys F3 F3 F2
e2e_wait_size 1344x572
e2e_picture_surround
poll_until "$BLUE" "the centre stone without a mark" screen_colour 104 104
e2e_keys ctrl+q
e2e_expect_exit 0
grep -qx 'frame = on' "$SETTINGS" || fail "frame = on not written: $(cat "$SETTINGS")"
grep -qx 'markers = none' "$SETTINGS" || fail "markers = none not written: $(cat "$SETTINGS")"

# A damaged file: one line on the terminal, the defaults, a normal exit.
printf 'frame = sideways\n' >"$SETTINGS"
e2e_start_app
e2e_type_line "lib"
e2e_wait_window
e2e_wait_size 1344x572
e2e_keys ctrl+q
e2e_expect_exit 0
[ "$(grep -c 'Settings file' "$WORK/app.out")" = 1 ] || fail "not one line about the damaged file: $(cat "$WORK/app.out")"
grep -q "line 1: frame is on or off; the defaults are used" "$WORK/app.out" || fail "the line does not say what is wrong"
[ "$(cat "$SETTINGS")" = "frame = sideways" ] || fail "the damaged file was rewritten without a change"
echo PASS
