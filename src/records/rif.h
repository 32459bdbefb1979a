// RenjuNet's archive of tournament games (.rif): one XML document whose root
// element is <database>, holding among others <rules> of <rule id name>,
// <players> of <player id name surname>, <tournaments> of <tournament id
// name>, and <games> of <game id rule black white bresult tournament>, each
// with its moves in a <move> element in the h8 notation, separated by
// blanks. The document is read as a stream, block after block: the tables of
// rules, players and tournaments are kept (they are small), each game is
// carried into the open library as it ends (carry.h), so the memory is the
// library's and the tables', whatever the file's size.
#pragma once
#include <cstddef>

#include "records/record_file.h"

// 1 when the text begins as an XML document whose root element is the
// archive's (its DOCTYPE or its first tag names <database>).
int rif_is_archive(const char* text, std::size_t size);

// Which games are read. rule and tournament, when not null, keep only the
// games whose rule's (tournament's) name holds that text, the case of ASCII
// letters aside; a game whose rule (tournament) the archive does not name is
// left out with them.
struct rif_read_options {
    int max_moves;            // the first max_moves moves of each game; 0: all
    const char* rule;
    const char* tournament;
};

// What holds for the whole file, by kind.
struct rif_counts {
    long games;                // <game> elements met
    long no_moves;             // games without moves, left out
    long unknown_players;      // player ids the archive does not name: "?"
    long unknown_rules;        // rule ids it does not name
    long unknown_tournaments;  // tournament ids it does not name
    long bad_results;          // bresult other than 1, 0 and 0.5: "?"
    long no_results;           // games without bresult: "?"
    long bad_moves;            // moves not in the h8 notation; each ends its game
    long other_rules;          // games of other rules left out (options.rule)
    long other_tournaments;    // games of other tournaments left out
    long rules_wanted;         // rules whose name holds options.rule
};
extern rif_counts rif_notes;

// The names of the rules the archive read last has, in its order, joined by
// ", " into out (cut to fit, terminated).
void rif_rule_names(char* out, std::size_t size);

// Called after each game that was carried, with its id (the sequence number
// of the game in the file when its id is no number).
typedef void (*rif_game_done)(long id);

// Carries every game of the archive that source was opened on (its head
// read) into the open library. 1 when the whole document was read; 0 when
// it is not well-formed XML or could not be read, with why in *error ("not
// well-formed (invalid token) at line 3, column 12"): what came before it was
// carried, and the caller writes nothing.
int rif_carry(record_source* source, const rif_read_options* options, rif_game_done done, const char** error);
