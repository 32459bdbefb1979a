#!/usr/bin/env bash
# Without a display the program says so in one line of its own after
# "Graphics error:", with nothing from the libraries it tried, waits for a
# key, ends the halt line and exits 1, having touched no library file. An
# SDL_VIDEODRIVER that is set but empty is no display either.
source "$(dirname "$0")/lib.sh"

mkdir "$WORK/lib"
for driver in unset empty; do
  if [ "$driver" = unset ]; then
    (cd "$WORK/lib" && printf 'abc\n\n' | timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER "$TOVREK" >"$WORK/out" 2>&1) && status=0 || status=$?
  else
    (cd "$WORK/lib" && printf 'abc\n\n' | timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR SDL_VIDEODRIVER= "$TOVREK" >"$WORK/out" 2>&1) && status=0 || status=$?
  fi
  out="$(cat "$WORK/out")"
  last="$(tail -c 1 "$WORK/out" | od -An -tx1 | tr -d ' ')"
  rm -f "$WORK/out"
  [ "$status" = 1 ] || fail "SDL_VIDEODRIVER $driver: exit status $status, output: $out"
  want=$'Enter file name: Graphics error:\nNo display could be opened; DISPLAY is not set.\nPress any key to halt:'
  [[ "$out" == *"$want" ]] || fail "SDL_VIDEODRIVER $driver: output: $out"
  [ "$last" = 0a ] || fail "SDL_VIDEODRIVER $driver: the halt line does not end"
  [ -z "$(ls -A "$WORK/lib")" ] || fail "SDL_VIDEODRIVER $driver: files were created: $(ls -A "$WORK/lib")"
done
echo "PASS"
