#!/usr/bin/env bash
# Two tovrek processes on the same library, each adding a move and saving:
# the second save notices the first one's file and asks before it writes, so
# no move is lost without the question.
source "$(dirname "$0")/lib.sh"

B_PID=""
trap '[ -n "$B_PID" ] && kill "$B_PID" 2>/dev/null; e2e_cleanup' EXIT

# Text on row 17 past column 59: the "Changed on disk! Overwrite?" question,
# longer than the file name that a save shows there.
question_shown() { e2e_wait_text 17 60 76 ink; }
# Row 18 after the answer no: "< No >" ends before column 56, where "Press Y/N" goes on.
answered() { e2e_wait_text 18 56 58 empty; }

e2e_open "lib"                                 # A: a new library, written at once
A_PID="$APP_PID"
A_WIN="$WIN"
e2e_wait_bytes "$WORK/LIB.DAT" "78 00"

e2e_open_second "lib"
xdotool windowmove --sync "$B_WIN" 0 450       # below A's, so neither hides the other
use_a() { WIN="$A_WIN"; APP_PID="$A_PID"; xdotool windowfocus --sync "$WIN"; }
use_b() { WIN="$B_WIN"; APP_PID="$B_PID"; xdotool windowfocus --sync "$WIN"; }

use_b
e2e_wait_stone 8 8 1                           # B has read the library

use_a
e2e_keys Return Right space ctrl+s             # A: move on (9,8), saved
e2e_wait_bytes "$WORK/LIB.DAT" "78 00 79 40"

use_b
e2e_keys Return Left space                     # B: move on (7,8)
e2e_wait_stone 7 8 1
e2e_keys ctrl+s
question_shown
[ "$(hex_of "$WORK/LIB.DAT")" = "78 00 79 40" ] || fail "B wrote before the question: $(hex_of "$WORK/LIB.DAT")"
e2e_keys n
answered
[ "$(hex_of "$WORK/LIB.DAT")" = "78 00 79 40" ] || fail "B wrote after no: $(hex_of "$WORK/LIB.DAT")"

# B takes A's move in by merging the file, then saves both moves: with the
# file's own moves in the library there is nothing to lose, and no question.
e2e_keys ctrl+a y l i b Return
e2e_wait_stone 9 8 1
e2e_keys ctrl+s
e2e_wait_bytes "$WORK/LIB.DAT" "78 00 77 c0 79 40"

# A notices B's save as well, and writes nothing on no.
use_a
e2e_keys ctrl+s
question_shown
e2e_keys n
answered
[ "$(hex_of "$WORK/LIB.DAT")" = "78 00 77 c0 79 40" ] || fail "A wrote after no: $(hex_of "$WORK/LIB.DAT")"

e2e_keys ctrl+q                                # nothing changed since A's save: leaves at once
e2e_expect_exit 0
use_b
e2e_keys ctrl+q
e2e_expect_exit 0
B_PID=""
[ "$(hex_of "$WORK/LIB.DAT")" = "78 00 77 c0 79 40" ] || fail "LIB.DAT holds $(hex_of "$WORK/LIB.DAT")"
echo PASS
