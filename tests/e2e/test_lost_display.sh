#!/usr/bin/env bash
# SIGQUIT (Ctrl-\ in the terminal) leaves like SIGTERM: "Save data?" is
# asked. The X server going away under a window with unsaved changes ends
# the program through the same quit path: "Save data?" cannot be answered,
# so the library goes to a recovery file beside it, its name on the
# terminal, NAME.DAT untouched; the next start-up of the library says so.
source "$(dirname "$0")/lib.sh"

e2e_open "lost"
e2e_wait_bytes "$WORK/LOST.DAT" "78 00"
e2e_keys Return Right space
e2e_wait_stone 9 8 1
kill -QUIT "$APP_PID"
e2e_wait_text 17 50 79 ink                  # "Save data?"
kill -0 "$APP_PID" 2>/dev/null || fail "SIGQUIT ended tovrek without asking"
e2e_keys y
e2e_expect_exit 0
[ "$(hex_of "$WORK/LOST.DAT")" = "78 00 79 40" ] || fail "LOST.DAT after SIGQUIT: $(hex_of "$WORK/LOST.DAT")"

e2e_open "lost"
e2e_wait_stone 9 8 1
e2e_keys Return Up space                    # a move on (9,7): changed, not saved
e2e_wait_stone 9 7 1
e2e_lose_display
e2e_expect_exit 0
[ "$(hex_of "$WORK/LOST.DAT")" = "78 00 79 40" ] || fail "LOST.DAT was written: $(hex_of "$WORK/LOST.DAT")"
recovered="$(cd "$WORK" && ls -A | grep '^\.LOST\.DAT\.recovered-' || true)"
[ "$(printf '%s\n' "$recovered" | grep -c .)" = 1 ] || fail "recovery files: $(ls -A "$WORK")"
[ "$(hex_of "$WORK/$recovered")" = "78 00 79 00 69 40" ] || fail "the recovery file holds $(hex_of "$WORK/$recovered")"
grep -qF "the changes to $WORK/LOST.DAT are saved in $WORK/$recovered" "$WORK/app.out" || fail "the terminal was not told: $(cat "$WORK/app.out")"

# The next start-up of the library says where the changes are.
out="$(cd "$WORK" && printf 'lost\n\n' | env -u DISPLAY "$TOVREK" 2>&1)" || true
[[ "$out" == *"Changes to $WORK/LOST.DAT that could not be saved are in $WORK/$recovered"* ]] || fail "the next start-up: $out"
echo PASS
