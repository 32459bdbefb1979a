#!/usr/bin/env bash
# The editor killed with SIGKILL at random moments while moves are added:
# every move whose stone the window had shown is in the journal, and the
# companion's recover (the editor's own recovery code) gives it back; the
# one move typed but perhaps not yet shown may come back or not. Now and
# then the editor itself recovers with Y, and at the end N sets the journal
# aside. Prints the figures: kills, moves shown, moves recovered, lost.
source "$(dirname "$0")/lib.sh"
TOOL="$4"
# 200 kills take some ten minutes; the suite runs 20 (script/bench runs 200).
KILLS="${TOVREK_KILLS:-20}"
RANDOM=26                             # the same random moments every run

e2e_open "kill"                       # a new library: the centre move, saved
e2e_wait_bytes "$WORK/KILL.DAT" "78 00"
e2e_keys ctrl+q
e2e_expect_exit 0
cp "$WORK/KILL.DAT" "$WORK/base.dat"

shown_total=0 recovered_total=0 lost=0 in_flight_kept=0 editor_recoveries=0
for ((kill = 1; kill <= KILLS; kill++)); do
  cp "$WORK/base.dat" "$WORK/KILL.DAT"
  rm -f "$WORK"/.KILL.DAT.journal*
  e2e_open "kill"
  e2e_wait_stone 8 8 1
  e2e_keys Return
  shown=$((RANDOM % 4))
  for ((s = 1; s <= shown; s++)); do
    e2e_keys Right space
    e2e_wait_stone $((8 + s)) 8 1     # its result is on the screen
  done
  # One more, typed while the kill comes at a random moment: before the
  # key arrives, while it is handled, or after its result is on the screen.
  (xdotool key --delay 40 Right space 2>/dev/null || true) &
  typing=$!
  sleep "0.0$((RANDOM % 8))$((RANDOM % 10))"
  kill -KILL "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  wait "$typing" 2>/dev/null || true
  APP_PID=""
  exec 3>&-
  if ! (cd "$WORK" && "$TOOL" info KILL.DAT 2>/dev/null | grep -q '^  journal: [0-9]* change'); then
    got=0                             # no journal, or killed before its first record
  elif (( kill % 5 == 0 )); then
    # The editor's own question, answered Y: the stones are back on its board.
    e2e_start_app
    e2e_type_line "kill"
    e2e_type_line "y"
    e2e_wait_window
    # Every stone shown before the kill comes back on the board (a stone
    # missing fails here); the one in flight may.
    (( shown == 0 )) || e2e_wait_stone $((8 + shown)) 8 1
    for ((s = 1; s <= shown; s++)); do e2e_wait_stone $((8 + s)) 8 1; done
    got=$shown
    [ "$(has_stone $((9 + shown)) 8)" = 1 ] && got=$((shown + 1))
    grep -q "Recover [0-9]* change" "$WORK/app.out" || fail "the editor did not ask: $(cat "$WORK/app.out")"
    kill -KILL "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""; exec 3>&-
    editor_recoveries=$((editor_recoveries + 1))
  else
    # Killed after the journal's header and before its first record: it
    # holds no change.
    if out="$(cd "$WORK" && "$TOOL" recover KILL.DAT -o R.DAT --force 2>&1)"; then
      moves="$(printf '%s\n' "$out" | sed -n 's/^  Saved \([0-9]*\) moves$/\1/p')"
      got=$((moves - 1))
    elif [[ "$out" == *"journal: holds no change"* ]]; then
      got=0
    else
      fail "recover after kill $kill: $out"
    fi
  fi
  (( got < shown )) && lost=$((lost + shown - got))
  (( got > shown + 1 )) && fail "kill $kill: $got moves recovered, only $((shown + 1)) typed"
  (( got == shown + 1 )) && in_flight_kept=$((in_flight_kept + 1))
  shown_total=$((shown_total + shown))
  recovered_total=$((recovered_total + got))
done

# N: the journal is set aside under a dated name, the library as it was saved.
cp "$WORK/base.dat" "$WORK/KILL.DAT"
rm -f "$WORK"/.KILL.DAT.journal*
e2e_open "kill"
e2e_wait_stone 8 8 1
e2e_keys Return Right space
e2e_wait_stone 9 8 1
kill -KILL "$APP_PID"; wait "$APP_PID" 2>/dev/null || true; APP_PID=""; exec 3>&-
e2e_start_app
e2e_type_line "kill"
e2e_type_line "n"
e2e_wait_window
e2e_wait_stone 9 8 0
aside="$(cd "$WORK" && ls -A | grep '^\.KILL\.DAT\.journal-' || true)"
[ -n "$aside" ] || fail "N did not keep the journal: $(ls -A "$WORK")"
grep -qF "It is kept as $WORK/$aside" "$WORK/app.out" || fail "N did not say where: $(cat "$WORK/app.out")"

echo "kills $KILLS, moves shown $shown_total, recovered $recovered_total (of them typed but not yet shown: $in_flight_kept), lost $lost, recovered by the editor's Y $editor_recoveries"
[ "$lost" = 0 ] || fail "$lost moves shown were lost"
echo PASS
