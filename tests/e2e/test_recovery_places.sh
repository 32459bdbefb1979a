#!/usr/bin/env bash
# Where a lost display's changes go. Two editors of one library losing the
# display together each keep theirs, in files of their own beside it (the
# second of a second takes the name with ".2"), and the next start-up names
# both. A folder that refuses the recovery file (mounted read-only here)
# sends it to the user's state directory, its missing parents made, as a
# library file the tool reads; the terminal and the next start-up name it.
# Mounting needs root: without it the script skips (in CI it fails).
source "$(dirname "$0")/lib.sh"
TOOL="$4"

B_PID=""
RO=""
# A lazy unmount does not wait for a program still in the folder.
trap '[ -n "$B_PID" ] && kill "$B_PID" 2>/dev/null; [ -n "$RO" ] && umount -l "$RO" 2>/dev/null; e2e_cleanup' EXIT
[ "$(id -u)" = 0 ] || e2e_skip "needs root to mount a read-only folder"
export HOME="$WORK/home"
unset XDG_STATE_HOME
mkdir "$HOME"

# --- Two editors, one library, one lost display.
e2e_open "lost"
A_PID="$APP_PID"
A_WIN="$WIN"
e2e_wait_bytes "$WORK/LOST.DAT" "78 00"
e2e_open_second "lost"
xdotool windowmove --sync "$A_WIN" 0 0               # one above the other, neither hiding the other
xdotool windowmove --sync "$B_WIN" 0 500
WIN="$B_WIN"; APP_PID="$B_PID"; xdotool windowfocus --sync "$WIN"
e2e_wait_stone 8 8 1
e2e_keys Return Left space                     # B: a move on (7,8)
e2e_wait_stone 7 8 1
WIN="$A_WIN"; APP_PID="$A_PID"; xdotool windowfocus --sync "$WIN"
e2e_keys Return Right space                    # A: a move on (9,8)
e2e_wait_stone 9 8 1
e2e_lose_display
e2e_expect_exit 0
APP_PID="$B_PID"
B_PID=""
e2e_expect_exit 0
[ "$(hex_of "$WORK/LOST.DAT")" = "78 00" ] || fail "LOST.DAT was written: $(hex_of "$WORK/LOST.DAT")"
recovered="$(cd "$WORK" && ls -A | grep '^\.LOST\.DAT\.recovered-' | sort || true)"
[ "$(printf '%s\n' "$recovered" | grep -c .)" = 2 ] || fail "recovery files: $(ls -A "$WORK"); $(cat "$WORK/app.out" "$WORK/app2.out")"
contents="$(for r in $recovered; do hex_of "$WORK/$r"; echo; done | sort | tr '\n' '|')"
[ "$contents" = "78 00 77 40|78 00 79 40|" ] || fail "the recovery files hold $contents"
for r in $recovered; do
  grep -qF "the changes to $WORK/LOST.DAT are saved in $WORK/$r" "$WORK/app.out" "$WORK/app2.out" ||
    fail "no terminal was told of $r: $(cat "$WORK/app.out" "$WORK/app2.out")"
  grep -qF "could not be saved" "$WORK/app.out" "$WORK/app2.out" && fail "changes lost: $(cat "$WORK/app.out" "$WORK/app2.out")"
done
out="$(cd "$WORK" && printf 'lost\n\n' | env -u DISPLAY "$TOVREK" 2>&1)" || true
for r in $recovered; do
  [[ "$out" == *"Changes to $WORK/LOST.DAT that could not be saved are in $WORK/$r"* ]] || fail "the next start-up: $out"
done

# --- A folder that refuses the recovery file.
mkdir "$WORK/ro"
printf '\x78\x00' >"$WORK/ro/LOST.DAT"
RO="$WORK/ro"
mount --bind "$RO" "$RO" && mount -o remount,bind,ro "$RO" || e2e_skip "a read-only bind mount was refused"
rm -f "$WORK/display"                         # the display number the next server writes
e2e_start_x
rm -f "$WORK/stdin"
mkfifo "$WORK/stdin"
(cd "$RO" && exec "$TOVREK" <"$WORK/stdin" >"$WORK/app.out" 2>&1) &
APP_PID=$!
exec 3>"$WORK/stdin"
e2e_type_line "lost"
e2e_wait_window
e2e_wait_stone 8 8 1
e2e_keys Return Up space                       # a move on (8,7)
e2e_wait_stone 8 7 1
e2e_lose_display
e2e_expect_exit 0
[ "$(hex_of "$RO/LOST.DAT")" = "78 00" ] || fail "LOST.DAT was written: $(hex_of "$RO/LOST.DAT")"
[ -z "$(ls -A "$RO" | grep -v '^LOST\.DAT$')" ] || fail "files in the read-only folder: $(ls -A "$RO")"
kept="$HOME/.local/state/tovrek/recovered$RO"
recovered="$(ls -A "$kept" 2>/dev/null | grep '^LOST\.DAT\.recovered-' || true)"
[ "$(printf '%s\n' "$recovered" | grep -c .)" = 1 ] || fail "recovery files in the state directory: $(ls -AR "$HOME"); $(cat "$WORK/app.out")"
[ "$(hex_of "$kept/$recovered")" = "78 00 68 40" ] || fail "the recovery file holds $(hex_of "$kept/$recovered")"
[ "$(stat -c %a "$HOME/.local")" = 700 ] || fail "~/.local made with mode $(stat -c %a "$HOME/.local")"
grep -qF "the changes to $RO/LOST.DAT are saved in $kept/$recovered" "$WORK/app.out" || fail "the terminal was not told: $(cat "$WORK/app.out")"
"$TOOL" info "$kept/$recovered" >"$WORK/info.out" 2>&1 || fail "the tool cannot read the recovery file: $(cat "$WORK/info.out")"
out="$(cd "$RO" && printf 'lost\n\n' | env -u DISPLAY "$TOVREK" 2>&1)" || true
[[ "$out" == *"Changes to $RO/LOST.DAT that could not be saved are in $kept/$recovered"* ]] || fail "the next start-up: $out"
echo PASS
