#!/usr/bin/env bash
# T on a library where two move orders reach one position: h8 h10 i9 g9 and
# h8 g9 i9 h10. From the end of the first, T goes to the end of the second
# (the stones stay as they are, row 17 tells the place), and B then takes
# back that line's last move, h10, not g9.
source "$(dirname "$0")/lib.sh"

e2e_start_x
printf '\x78\x00\x58\x80\x69\x00\x67\x40\x67\x00\x69\x00\x58\x40' >"$WORK/TRANS.DAT"
e2e_open "trans"
e2e_wait_stone 8 8 1
e2e_keys Up Up space                        # h10, (8,6)
e2e_wait_stone 8 6 1
e2e_keys space                              # the single reply i9, (9,7)
e2e_wait_stone 9 7 1
e2e_keys space                              # the single reply g9, (7,7)
e2e_wait_stone 7 7 1
e2e_wait_text 17 50 79 empty
e2e_keys t                                  # "Same position 2 of 2", "as played"
e2e_wait_text 17 50 79 ink
e2e_wait_text 18 50 79 ink
for point in "8 6" "9 7" "7 7"; do
  [ "$(has_stone $point)" = 1 ] || fail "T changed the stones: ($point) is empty"
done
e2e_keys b                                  # back along the other line: h10 goes
e2e_wait_stone 8 6 0
[ "$(has_stone 7 7)" = 1 ] || fail "B after T took back g9, the first line's last move"
[ "$(has_stone 9 7)" = 1 ] || fail "B after T took back i9"
e2e_keys ctrl+q                             # nothing changed: leaves without a question
e2e_expect_exit 0
echo PASS
