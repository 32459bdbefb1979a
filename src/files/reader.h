// Reading a library file into the open library, at start-up or as a merge.
#pragma once
#include <cstdint>

struct lf_file;

// What a read found: the report a load or a merge returns. The counts count
// any file exactly, however long.
struct read_report {
    std::uint16_t opened;            // 0: the file could not be opened, and nothing was read
    std::uint32_t records_read;      // records read
    std::uint32_t added;             // records for which a new node was made
    std::uint32_t skipped_moves;     // records that needed a new node when the pool was full
    std::uint32_t comments_stored;   // comments stored for new nodes
    std::uint32_t skipped_comments;  // comments of new nodes that did not fit in info_area
    std::uint32_t marks_added;       // new nodes whose record carries FLAG_MARK
    // A merge's records for moves the library holds already: their comments
    // and marks that the library's own kept out (another text, or a mark on
    // a move the library has unmarked), and with the other choices the
    // comments put in place of the library's, joined to them, or cut in
    // the joining.
    std::uint32_t comments_not_taken;
    std::uint32_t marks_not_taken;
    std::uint32_t comments_replaced;
    std::uint32_t comments_joined;
    std::uint32_t comments_cut;
    std::uint32_t skipped_damaged;   // records skipped as damage: bad square, beside the root, too deep, or below one
    std::uint32_t first_added;       // the first node made by the read, 0 = none
    std::uint16_t read_damage;       // first damage met (a DAMAGE_ code), 0 for a sound file
    std::uint16_t date;              // the file's last-write stamp in the packed DOS form
    std::uint16_t time;              // (a table in memory: 1980-01-01 00:00:00)
    char error[160];                 // why the open or a read of the disk failed, "" when neither did
    // With DAMAGE_UNFINISHED, the copy of the file as it was before that
    // save, or "" when none was kept.
    char unfinished_copy[4096];
};
// The report of the last read, which every read below returns by filling it.
extern read_report last_read;

// The damage a read can meet, first found first reported.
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
constexpr std::uint16_t DAMAGE_SQUARE_TWICE = 11;  // one square twice among the replies of one position

// How a merge treats the comment a file has for a move the library holds
// with another text or none, and the file's mark on a move it holds
// unmarked: the library's own kept (as the editor's Ctrl-A always does), the
// file's in its place, or the two joined with " / " (cut to 70 characters)
// and the mark taken. The centre move takes nothing from any file, always:
// its comment and mark are the library's own.
enum merge_choice { MERGE_KEEP, MERGE_THEIRS, MERGE_JOIN };
extern merge_choice merge_comments;   // MERGE_KEEP unless the tool is told otherwise
// Told of each comment or mark kept out, and each comment cut in a join,
// while the read runs: move_path[1..depth] is the line to the move, and
// comment_buf holds the file's comment (for a cut, the joined text), in
// stored form.
constexpr int NOT_TAKEN_COMMENT = 1;
constexpr int NOT_TAKEN_MARK = 2;
constexpr int NOT_TAKEN_CUT = 3;
extern void (*on_not_taken)(int depth, int what);

// 1 when the last read took every record and comment of its file: nothing
// skipped for lack of space or as damage, no damage found.
int read_was_whole();

// The reads. Each fills last_read. A read that added some of its moves and
// found the others in the library (a merge) marks the library changed and
// puts the line on the first move it added; otherwise the line is the
// root. Nothing is shown: the caller shows last_read.

// 1 when the file was opened and read, 0 when it could not be opened.
int read_library_file(const char* path);
// Reads the records from a stream open for reading (a file or memory), and
// closes it.
void read_library_stream(lf_file* f);
// The open library's own file, dat_path, as the start-up loads it. A library
// always has a root: when the file gave none (empty, or it could not be
// opened) it starts as a new one would, unchanged, and the file is left
// alone (an unreadable library is overwritten only when the user saves).
void load_library();
// A library that holds nothing yet gets the centre move, unchanged.
void give_library_a_root();
void read_comment_bytes(lf_file* f);
