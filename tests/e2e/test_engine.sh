#!/usr/bin/env bash
# A with the scripted engine named in the settings: its answer on the message
# row, Enter in Display Mode switching the mode with the answer standing,
# Enter again adding the move with its comment; the engine goes with the
# program. The scripted engine is the seventh argument.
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
echo PASS
