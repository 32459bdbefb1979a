#!/usr/bin/env bash
# A with the scripted engine named in the settings: its answer on the message
# row, Enter in Display Mode switching the mode with the answer standing,
# Enter again adding the move with its comment; the engine goes with the
# program; a slow engine thinking while F11 goes to full screen and back.
# The scripted engine is the seventh argument.
source "$(dirname "$0")/lib.sh"

ENGINE="${7:?the scripted engine}"
printf 'frame = off\nengine = %s good\n' "'$ENGINE'" >"$XDG_CONFIG_HOME/tovrek/settings"

e2e_open "eng"
e2e_wait_stone 8 8 1
e2e_keys Right Left                         # "New file" goes from the message row
e2e_wait_text 17 50 79 empty
e2e_keys a                                  # "Engine Scripted: i8"
e2e_wait_text 17 50 79 ink
[ "$(has_stone 9 8)" = 0 ] || fail "the answer alone added a stone"
e2e_keys Return                             # Update Mode; the answer stands
e2e_keys Return                             # adds i8, (9,8)
e2e_wait_stone 9 8 1
e2e_keys ctrl+s
# root; i8 a leaf with a comment: "engine Scripted", its end mark, the pad byte
e2e_wait_bytes "$WORK/ENG.DAT" "78 00 79 60 65 6e 67 69 6e 65 20 53 63 72 69 70 74 65 e4 00"
ENGINE_PIDS="$(ps -o pid= --ppid "$APP_PID" | tr -d ' ' || true)"
[ -n "$ENGINE_PIDS" ] || fail "no engine runs beside the program"
e2e_keys ctrl+q
e2e_expect_exit 0
for pid in $ENGINE_PIDS; do
  ! kill -0 "$pid" 2>/dev/null || fail "the engine $pid outlived the program"
done

# While a slow engine thinks the window is the window's as ever: F11 puts
# it in full screen and back, and is no key that cancels; the answer comes
# and Enter adds it.
printf 'frame = off\nengine = %s slow 2000\n' "'$ENGINE'" >"$XDG_CONFIG_HOME/tovrek/settings"
e2e_open "live"
e2e_wait_stone 8 8 1
windowed="$(window_size)"
e2e_keys Return a                           # Update Mode; the engine thinks for 2 s
started=$SECONDS
e2e_keys F11
e2e_wait_size 1600x1000
e2e_keys F11
e2e_wait_size "$windowed"
while [ $((SECONDS - started)) -lt 4 ]; do sleep 0.2; done
e2e_keys Return                             # the answer stands: i8 added
e2e_wait_stone 9 8 1
e2e_keys ctrl+q n
e2e_expect_exit 0
echo PASS
