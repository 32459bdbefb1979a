#!/usr/bin/env bash
# An event wait that fails, again and again, is the display gone: the
# program neither leaves its changes behind nor spins on "Save data?", but
# ends through the quit path, the changes in a recovery file beside the
# library. SDL_WaitEvent is made to fail by a preloaded shim ($3).
source "$(dirname "$0")/lib.sh"
SHIM="$3"

export TOVREK_FAIL_WAIT="$WORK/fail-now"
e2e_start_x
rm -f "$WORK/stdin"
mkfifo "$WORK/stdin"
(cd "$WORK" && LD_PRELOAD="$SHIM" exec "$TOVREK" <"$WORK/stdin" >"$WORK/app.out" 2>&1) &
APP_PID=$!
exec 3>"$WORK/stdin"
e2e_type_line "wait"
e2e_wait_window
e2e_wait_bytes "$WORK/WAIT.DAT" "78 00"
e2e_keys Return Right space                 # a move on (9,8): changed, not saved
e2e_wait_stone 9 8 1
touch "$TOVREK_FAIL_WAIT"
e2e_keys Right                              # wakes the wait; the next one fails
e2e_expect_exit 0
[ "$(hex_of "$WORK/WAIT.DAT")" = "78 00" ] || fail "WAIT.DAT was written: $(hex_of "$WORK/WAIT.DAT")"
recovered="$(cd "$WORK" && ls -A | grep '^\.WAIT\.DAT\.recovered-' || true)"
[ -n "$recovered" ] && [ "$(hex_of "$WORK/$recovered")" = "78 00 79 40" ] || fail "recovery: $(ls -A "$WORK")"
echo PASS
