// The rule the window judges moves by: chosen with --rule or F4, none
// unless the user picks one (then nothing is judged and nothing shown).
// After each move that makes a five, or under renju a black move that is a
// foul, the pane says so; the move is taken all the same, since a library
// may hold losing lines.
#pragma once

#include "rules/rules.h"

extern int window_rule;   // RULE_NONE .. RULE_RENJU

// F4: the next rule (none, freestyle, standard, renju, none ...), said in
// the pane ("Rule: renju").
void rule_cycle_command();
// The last move of the current line judged under window_rule and said in
// the pane: "Black wins: five h8–l12", "White wins: overline", "Forbidden
// for black: double-three". Nothing when there is nothing to say.
void announce_last_move();
// What announce_last_move says about the line, into out (PANE_NOTE_MAX + 1
// bytes); "" when nothing.
void judge_line(char* out);
