// What import and games share: the library the game records go into, the
// files read, and the report of what could not be carried, per game and per
// file, on standard error.
#pragma once

// The library the tables go into begins as an empty pool, so the first table
// is read as the editor loads a library: its root keeps its comment and mark.
void carry_into_empty();
// The library written to path (force: over an existing file) and reported
// as merge reports it; a library that got no table at all is the new
// library's centre move. 1 when written.
int carry_finish(const char* path, int force);

// --charset NAME of both commands (--shift, --fold and --result are flags
// of carry_opts), and its check: the problem when iconv does not know the
// charset, else null.
extern const char* record_charset;
// --rule NAME: only game trees whose RU names that rule, or none; of an
// archive of games (.rif), only the games whose rule's name holds NAME.
extern const char* record_rule;
// --tournament TEXT: of an archive, only the games of the tournaments whose
// name holds TEXT.
extern const char* record_tournament;
// 1 once an archive was not well-formed: the command writes nothing.
extern int records_refused;
const char* charset_problem(const char* name);

// One game-record file, every game of it carried (SGF whole or the main
// line of each game, or a .psq game) and reported. 1 when everything was
// carried as it stands; *read is set to 1 when the file could be read.
int carry_record_file(const char* path, int main_line, int max_moves, int* read);
