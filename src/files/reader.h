// Reading a library file into the open library, at start-up or as a merge.
#pragma once
#include <cstdint>

struct lf_file;

// The counts of the last read. They count any file exactly, however long.
extern std::uint32_t records_read;       // records read
extern std::uint32_t added;              // records for which a new node was made
extern std::uint32_t skipped_moves;      // records that needed a new node when the pool was full
extern std::uint32_t comments_stored;    // comments stored for new nodes
extern std::uint32_t skipped_comments;   // comments of new nodes that did not fit in info_area
extern std::uint32_t marks_added;        // new nodes whose record carries FLAG_MARK
extern std::uint32_t skipped_damaged;    // records skipped as damage: bad square, beside the root, too deep, or below one
extern std::uint32_t first_added;        // the first node made by the read, 0 = none

// First damage the last read met (a DAMAGE_ code), 0 for a sound file.
extern std::uint16_t read_damage;
constexpr std::uint16_t DAMAGE_CUT_OFF = 1;        // ends inside a record or comment
constexpr std::uint16_t DAMAGE_LONG_COMMENT = 2;   // comment beyond 70 bytes
constexpr std::uint16_t DAMAGE_BAD_COMMENT = 3;    // comment byte with code 0
constexpr std::uint16_t DAMAGE_BAD_SQUARE = 4;     // pos no square code, or beside the root
constexpr std::uint16_t DAMAGE_TOO_DEEP = 5;       // a line beyond 225 moves
constexpr std::uint16_t DAMAGE_BRANCHES = 6;       // more pending branches than walk_stack holds
constexpr std::uint16_t DAMAGE_TOO_BIG = 7;        // the read stopped at LF_READ_LIMIT bytes
constexpr std::uint16_t DAMAGE_READ_ERROR = 8;     // the disk failed a read: the rest was never read
constexpr std::uint16_t DAMAGE_BESIDE_ROOT = 9;    // a second move at depth 1: the first move's sibling flag
constexpr std::uint16_t DAMAGE_UNFINISHED = 10;    // an in-place save of the file was cut off: part new, part old
// With DAMAGE_UNFINISHED, the copy of the file as it was before that save,
// or "" when none was kept.
extern char unfinished_copy[4096];
// The words "DAMAGED FILE: %s" shows for a DAMAGE_ code.
const char* damage_text(std::uint16_t code);

// 1 when the last read took every record and comment of its file: nothing
// skipped for lack of space or as damage, no damage found.
int read_was_whole();

// 1 when the file was opened and read, 0 when it could not be opened.
int read_library_file(const char* message, const char* path);
// Reads the records from a stream open for reading (a file or memory),
// closes it, and reports exactly as read_library_file does.
void read_library_stream(lf_file* f);
// 0 while a read is to leave the message rows and the line alone: the
// command-line tool merges the tables of game records many at a run, and
// only the counts above tell it what came of each.
extern int read_shows_report;
void load_library();
// After a load that found an unfinished save with a copy of the file before
// it: offers the copy ("Save not finished! Load old?"), and on yes loads it
// in place of the torn file, as a change to save. 1 when it was loaded.
int offer_unfinished_copy();
void read_comment_bytes(lf_file* f);
