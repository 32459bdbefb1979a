#!/usr/bin/env bash
# Key latency of a key that changes the library, with the journal on and
# off: a library of NODES moves (make_library) is opened in the real window
# on a private Xvfb server twice, once as it starts and once with
# --no-journal, and key_latency times M (the mark set and cleared: a change,
# written to the journal and synced before the screen answers) and the
# cursor keys beside it. The goal: the journal costs at most 10 % of the
# key's time.
#   journal_key_latency.sh TOVREK MAKE_LIBRARY KEY_LATENCY NODES [ROUNDS]
# Exits 77 when the X tools are missing.
TOVREK_BIN="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
MAKE_LIBRARY="$2"
KEY_LATENCY="$3"
NODES="$4"
ROUNDS="${5:-40}"
# The editor without its journal, started by lib.sh as the editor itself.
WRAPPER="$(mktemp /tmp/tovrek-no-journal-XXXXXX)"
printf '#!/bin/sh\nexec "%s" --no-journal "$@"\n' "$TOVREK_BIN" >"$WRAPPER"
chmod +x "$WRAPPER"
source "$(dirname "$0")/../tests/e2e/lib.sh" "$TOVREK_BIN" ""
[ -x "$KEY_LATENCY" ] || e2e_skip "key_latency was not built (no X11 or Xext)"
trap 'rm -f "$WRAPPER"; e2e_cleanup' EXIT

"$MAKE_LIBRARY" random "$NODES" "$WORK/BIG.DAT" || fail "no library of $NODES nodes"
median_of_m() { sed -n 's/^key m .*median *\([0-9.]*\) ms.*/\1/p'; }

run_keys() {
  e2e_open "BIG"
  e2e_keys Return
  "$KEY_LATENCY" "$WIN" "$ROUNDS" m Right m Left >"$WORK/keys.txt" || fail "keys were not answered"
  e2e_keys ctrl+s
  sleep 0.5
  e2e_keys ctrl+q
  e2e_expect_exit 0
  cat "$WORK/keys.txt" >&2
  median_of_m <"$WORK/keys.txt" >"$WORK/median.txt"
}

# Twice each, in turn, and the better median of each kept: the machine's
# other work comes and goes.
e2e_start_x
with=1e9 without=1e9
smaller() { python3 -c "import sys; print(min(float(sys.argv[1]), float(sys.argv[2])))" "$1" "$2"; }
for round in 1 2; do
  TOVREK="$TOVREK_BIN"
  run_keys
  with="$(smaller "$with" "$(cat "$WORK/median.txt")")"
  TOVREK="$WRAPPER"
  run_keys
  without="$(smaller "$without" "$(cat "$WORK/median.txt")")"
done
python3 - "$with" "$without" <<'PY'
import sys
on, off = float(sys.argv[1]), float(sys.argv[2])
ok = on <= off * 1.10 or on - off < 0.2
print(f"| key M (a change) with the journal | {on:.2f} ms | without: {off:.2f} ms | {on / off:.2f}x (goal <= 1.10x) {'ok' if ok else 'OVER'} |")
sys.exit(0 if ok else 1)
PY
