#!/usr/bin/env bash
# Key latency of the real program in its window: a library of NODES moves
# (make_library, shape random unless given) is opened in tovrek on a private
# Xvfb server (the end-to-end tests' set-up), and key_latency times each key
# that moves on the tree, from the key to the screen that answers it; then
# the program's resident size is shown.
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
# The program's resident size now and at its peak, for comparing versions.
grep -E '^Vm(RSS|HWM)' "/proc/$APP_PID/status" | tr -s ' \t' ' ' | sed 's/^/tovrek /'

e2e_keys ctrl+q
e2e_expect_exit 0
