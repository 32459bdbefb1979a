#!/usr/bin/env bash
# Key latency of the real program in its window: a library of NODES moves
# (make_library, shape random unless given) is opened in tovrek on a private
# Xvfb server (the end-to-end tests' set-up), and key_latency times each key
# that moves on the tree, from the key to the screen that answers it, and
# then mouse presses the same way: a click on a reply of move 1, on the
# root's stone (back to move 1), on empty points, the right button and the
# wheel; then the program's resident size is shown.
#   key_latency.sh TOVREK MAKE_LIBRARY KEY_LATENCY NODES [SHAPE [ROUNDS [FRAME]]]
# FRAME "on" times the window with the frame and pane around the screen (the
# program's default); otherwise the screen alone, as the end-to-end tests.
# Exits 77 when the X tools are missing.
TOVREK_BIN="$1"
MAKE_LIBRARY="$2"
KEY_LATENCY="$3"
NODES="$4"
SHAPE="${5:-random}"
ROUNDS="${6:-10}"
FRAME="${7:-off}"
source "$(dirname "$0")/../tests/e2e/lib.sh" "$(cd "$(dirname "$TOVREK_BIN")" && pwd)/$(basename "$TOVREK_BIN")" ""
[ "$FRAME" = on ] && e2e_default_settings
[ -x "$KEY_LATENCY" ] || e2e_skip "key_latency was not built (no X11 or Xext)"

"$MAKE_LIBRARY" "$SHAPE" "$NODES" "$WORK/BIG.DAT" || fail "no library of $NODES nodes"
e2e_open "BIG"

# Cursor steps, forward along the forced line and back, the next reply,
# back to the branch, and Space on the cursor's point; in Display Mode none
# of them changes the library.
"$KEY_LATENCY" "$WIN" "$ROUNDS" Right Left d n b u Up space Down b || fail "keys were not answered"

# Back to move 1 by a click on the root's stone, then a reply of move 1 and
# two empty points that are none, read from the window: a reply's marker is
# solid two pixels off the point's centre, where a stone is solid four
# pixels off and an empty point's cross is neither.
e2e_click 1 104 104
sleep 1
points=()
for row in $(seq 1 15); do
  for column in $(seq 1 15); do
    points+=("$(e2e_window_point $((13 * column + 2)) $((13 * row + 2)) | tr ' ' ,)")
    points+=("$(e2e_window_point $((13 * column + 4)) $((13 * row + 4)) | tr ' ' ,)")
  done
done
mapfile -t colours < <("$KEY_LATENCY" "$WIN" pixels "${points[@]}") || fail "the window could not be read"
REPLY="" EMPTY=()
for k in $(seq 0 224); do
  near="${colours[$((2 * k))]}" off="${colours[$((2 * k + 1))]}"
  point="$(e2e_window_point $((13 * (k % 15 + 1))) $((13 * (k / 15 + 1))) | tr ' ' ,)"
  if [ "$near" = "$BLUE" ] && [ "$off" != "$BLUE" ] && [ -z "$REPLY" ]; then REPLY="$point"; fi
  if [ "$near" != "$BLUE" ] && [ "${#EMPTY[@]}" -lt 2 ]; then EMPTY+=("$point"); fi
done
[ -n "$REPLY" ] && [ "${#EMPTY[@]}" = 2 ] || fail "no reply of move 1 or no empty points on the board"
ROOT="$(e2e_window_point 104 104 | tr ' ' ,)"
"$KEY_LATENCY" "$WIN" "$ROUNDS" "reply=1@$REPLY" "root=1@$ROOT" "reply=1@$REPLY" "right=3@$REPLY" \
  "reply=1@$REPLY" "wheel-away=4@$REPLY" "empty-a=1@${EMPTY[0]}" "empty-b=1@${EMPTY[1]}" || fail "clicks were not answered"

# The program's resident size now and at its peak, for comparing versions.
grep -E '^Vm(RSS|HWM)' "/proc/$APP_PID/status" | tr -s ' \t' ' ' | sed 's/^/tovrek /'

e2e_keys ctrl+q
e2e_expect_exit 0
