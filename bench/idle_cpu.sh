#!/usr/bin/env bash
# CPU used by the real program while it waits for a key: tovrek runs in its
# own window on a private Xvfb server (the end-to-end tests' set-up), opens a
# new library, and its user and system time are read from /proc before and
# after a quiet spell. Then Ctrl-Q ends it. Usage: idle_cpu.sh path/to/tovrek [seconds]
# Prints the ticks used; exits 77 when the X tools are missing, 1 when the
# program could not be driven.
QUIET="${2:-5}"
source "$(dirname "$0")/../tests/e2e/lib.sh" "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" ""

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

e2e_open "IDLE"
# The subshell exec'd the program, so APP_PID is the program itself.
[ "$(cat "/proc/$APP_PID/comm")" = "$(basename "$TOVREK" | cut -c1-15)" ] || fail "process $APP_PID is not tovrek"
e2e_wait_bytes "$WORK/IDLE.DAT" "78 00"
sleep 1   # let the first frame and the window's events settle

before="$(cpu_ticks)"
sleep "$QUIET"
after="$(cpu_ticks)"
idle=$((after - before))
hz="$(getconf CLK_TCK)"

e2e_keys ctrl+q
e2e_expect_exit 0

verdict=ok
[ "$idle" -le 1 ] || verdict=OVER
echo "idle CPU: $idle ticks ($((idle * 1000 / hz)) ms) in ${QUIET} s waiting for a key (goal: none, at most 1 tick of noise): $verdict"
