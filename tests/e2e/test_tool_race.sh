#!/usr/bin/env bash
# The editor saves while tovrek-lib merges games into the same library: the
# tool, which read the library before the editor's save, notices it under
# the writers' lock and writes nothing, so the editor's move is not lost.
# The tool is held inside its open of the game file by strace.
source "$(dirname "$0")/lib.sh"
TOOL="$4"
GAME="$5"
command -v strace >/dev/null || e2e_skip "strace is not installed"

cp "$GAME" "$WORK/game.psq"
e2e_open "race"
e2e_wait_bytes "$WORK/RACE.DAT" "78 00"
(cd "$WORK" && exec strace -o "$WORK/trace.txt" -P "$WORK/game.psq" -e trace=openat \
  -e inject=openat:delay_exit=4000000 "$TOOL" games "$WORK/game.psq" --into RACE.DAT >"$WORK/tool.out" 2>"$WORK/tool.err") &
TOOL_PID=$!
deadline=$((SECONDS + PATIENCE))
until grep -q DELAYED "$WORK/trace.txt" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the tool never reached its game file: $(cat "$WORK/tool.err")"
  sleep 0.05
done
e2e_keys Return Right space ctrl+s          # the editor's move on (9,8), saved
e2e_wait_bytes "$WORK/RACE.DAT" "78 00 79 40"
status=0
wait "$TOOL_PID" || status=$?
[ "$status" = 1 ] || fail "the tool exits $status: $(cat "$WORK/tool.err")"
grep -qxF "tovrek-lib: RACE.DAT: changed while it was read; nothing written" "$WORK/tool.err" ||
  fail "the tool: $(cat "$WORK/tool.err")"
[ "$(hex_of "$WORK/RACE.DAT")" = "78 00 79 40" ] || fail "RACE.DAT holds $(hex_of "$WORK/RACE.DAT")"
# Run again, the tool takes the editor's save in and keeps its move.
(cd "$WORK" && "$TOOL" games game.psq --into RACE.DAT >/dev/null 2>&1) || fail "the second run of the tool failed"
"$TOOL" dump "$WORK/RACE.DAT" | grep -qx "  i8" || fail "the editor's move went: $("$TOOL" dump "$WORK/RACE.DAT")"
e2e_keys ctrl+q
e2e_expect_exit 0
echo PASS
