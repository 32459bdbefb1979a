#!/usr/bin/env bash
# Without a display the program says so in one line of its own after
# "Graphics error:", with nothing from the libraries it tried, waits for a
# key and exits 1, having touched no library file.
source "$(dirname "$0")/lib.sh"

out="$(cd "$WORK" && printf 'abc\n\n' | env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$TOVREK" 2>&1)" && status=0 || status=$?
[ "$status" = 1 ] || fail "exit status $status, output: $out"
want=$'Enter file name: Graphics error:\nNo display could be opened; DISPLAY is not set.\nPress any key to halt:'
[[ "$out" == *"$want" ]] || fail "output: $out"
[ -z "$(ls -A "$WORK")" ] || fail "files were created: $(ls -A "$WORK")"
echo "PASS"
