#!/usr/bin/env bash
# Without a display the program reports the graphics error, waits for a key
# and exits 1, having touched no library file.
source "$(dirname "$0")/lib.sh"

out="$(cd "$WORK" && printf 'abc\n\n' | env -u DISPLAY -u WAYLAND_DISPLAY "$TOVREK" 2>&1)" && status=0 || status=$?
[ "$status" = 1 ] || fail "exit status $status, output: $out"
grep -q "^Graphics error:" <<<"$out" || fail "no graphics error in: $out"
grep -q "Press any key to halt:" <<<"$out" || fail "no halt prompt in: $out"
[ -z "$(ls -A "$WORK")" ] || fail "files were created: $(ls -A "$WORK")"
echo "PASS"
