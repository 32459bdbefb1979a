// The rule the window judges moves by: chosen with --rule or F4, none
// unless the user picks one (then nothing is judged and nothing shown).
// After each move that makes a five, or under renju a black move that is a
// foul, the pane says so; the move is taken all the same, since a library
// may hold losing lines.
#pragma once

#include "rules/rules.h"

extern int window_rule_given;   // 1 while --rule's rule holds for every library

// The rule of each library is remembered outside its file, whose bytes stay
// as they are: in the user's $XDG_CONFIG_HOME/tovrek/rules (or
// ~/.config/tovrek/rules), a line "renju<TAB>/real/path/LIB.DAT" a library,
// by the file's real path, so that any name of it finds the same rule.
// rule_for_library, as a library is entered: --rule's rule when one was
// given, else the library's remembered one, else none.
void rule_for_library();

// F4: the next rule (none, freestyle, standard, renju, none ...), said in
// the pane ("Rule: renju") and remembered for the library.
void rule_cycle_command();
// The last move of the current line judged under game_rule and said in
// the pane: "Black wins: five h8–l12", "White wins: overline", "Forbidden
// for black: double-three". Nothing when there is nothing to say.
void announce_last_move();
// What announce_last_move says about the line, into out (PANE_NOTE_MAX + 1
// bytes); "" when nothing.
void judge_line(char* out);
// The current line on board, black first; its last square in *last. 0 when
// the line holds a square twice (a damaged file's): no position of the game.
int line_board(rules_board* board, std::uint8_t* last);

// V: the shortest victory by continuous fours for the side to move from the
// current position, under game_rule, within 15 attacker moves and a
// budget of nodes; any key stops it (the key is then read as usual). The
// pane says "VCF for black in 7: i9 j10 ..." or "No VCF within 15". Returns
// 1 when a line was found, which vcf_add_line can then add.
int vcf_window_command();
// 1 when the last search was stopped by a key, which is still to be read.
int vcf_stopped_by_key();
// The line the last V found added below the current move as new moves (the
// moves the library has are followed), the first new one commented "VCF";
// the pane says how many were added.
void vcf_add_line();
