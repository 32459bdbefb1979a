#!/usr/bin/env bash
# CPU used by the real program while it waits for a key: tovrek runs in its
# own window on a private Xvfb server, opens a new library, and its user and
# system time are read from /proc before and after a quiet spell. Then Ctrl-Q
# ends it. Usage: idle_cpu.sh path/to/tovrek [seconds]
# Prints the ticks used; exits 77 when Xvfb or xdotool is missing, 1 when the
# program could not be driven.
set -euo pipefail

TOVREK="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
QUIET="${2:-5}"

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "idle CPU: skipped ($tool is not installed)"; exit 77; }
done

WORK="$(mktemp -d /tmp/tovrek-idle-XXXXXX)"
XVFB_PID=""
APP_PID=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "idle CPU: FAILED: $*" >&2
  [ -f "$WORK/app.out" ] && sed 's/^/  tovrek: /' "$WORK/app.out" >&2
  exit 1
}

start_x() {
  local n
  for n in $(seq 90 140); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    kill "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  fail "no X display could be started"
}

# utime + stime of the whole process, in clock ticks. The command name sits
# in parentheses before them and may hold spaces, so fields count from the
# last ')': the state is the first field after it, utime the 12th, stime the 13th.
cpu_ticks() {
  local stat rest
  stat="$(cat "/proc/$APP_PID/stat")" || fail "tovrek is gone"
  rest="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $rest
  echo $((${12} + ${13}))
}

start_x

# Standard input comes through a FIFO held open on fd 3, so the program never
# sees the end of its input while it runs.
mkfifo "$WORK/stdin"
(cd "$WORK" && exec "$TOVREK" <"$WORK/stdin" >"$WORK/app.out" 2>&1) &
APP_PID=$!
exec 3>"$WORK/stdin"
printf 'IDLE\n' >&3

WIN=""
for _ in $(seq 1 200); do
  WIN="$(xdotool search --name '^TOVREK$' 2>/dev/null | head -n 1 || true)"
  [ -n "$WIN" ] && break
  kill -0 "$APP_PID" 2>/dev/null || fail "tovrek ended before its window appeared"
  sleep 0.05
done
[ -n "$WIN" ] || fail "no window named TOVREK"
# The subshell exec'd the program, so APP_PID is the program itself.
[ "$(cat "/proc/$APP_PID/comm")" = "$(basename "$TOVREK" | cut -c1-15)" ] || fail "process $APP_PID is not tovrek"
xdotool windowfocus --sync "$WIN"
[ -f "$WORK/IDLE.DAT" ] || sleep 1
[ -f "$WORK/IDLE.DAT" ] || fail "the new library was not created"
sleep 1   # let the first frame and the window manager's events settle

before="$(cpu_ticks)"
sleep "$QUIET"
after="$(cpu_ticks)"
idle=$((after - before))
hz="$(getconf CLK_TCK)"

xdotool windowfocus --sync "$WIN"
xdotool key ctrl+q
status=""
for _ in $(seq 1 200); do
  if ! kill -0 "$APP_PID" 2>/dev/null; then
    status=0
    wait "$APP_PID" || status=$?
    APP_PID=""
    break
  fi
  sleep 0.05
done
[ -n "$status" ] || fail "tovrek did not end after Ctrl-Q"
[ "$status" = 0 ] || fail "tovrek ended with status $status"

verdict=ok
[ "$idle" -le 1 ] || verdict=OVER
echo "idle CPU: $idle ticks ($((idle * 1000 / hz)) ms) in ${QUIET} s waiting for a key (goal: none, at most 1 tick of noise): $verdict"
