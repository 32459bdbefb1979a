// What import and games carry into the library: the moves of one game tree
// (or one game) gathered as a small tree of their own, written as a table in
// the library file format and merged by the editor's reader, and the counts
// of everything an input file could not carry. The tree holds at most as
// many moves as the pool, so the table fits one fixed buffer.
#pragma once
#include <cstdint>
#include <string>

struct carry_counts {
    long setup_stones;      // AB, AW, AE points
    long passes;
    long off_board;         // points off the 15 x 15 board
    long wrong_player;      // a move by the player not to move
    long two_moves;         // nodes with more than one move
    long not_centre;        // first moves elsewhere than the centre
    long other_size;        // game trees or games for another board size
    long other_game;        // game trees of another game (GM)
    long below;             // moves below or inside what was left out
    long too_deep;          // moves beyond move 225 of a line
    long moved_comments;    // comments of nodes without a move, given to the move before
    long lost_comments;     // comments with no move to go to
    long cut_comments;      // comments cut to 70 characters
    long foreign_chars;     // characters outside printable ASCII and the six letters
    long reserved_chars;    // [ \ ] { | }, whose codes hold the letters
    long line_breaks;       // line breaks inside comments, now spaces
    long merge_comments;    // comments the merge did not take: the move was there, or skipped
    long merge_marks;       // marks the merge did not take, likewise
    long unreadable;        // 1 when the file stopped making sense before its end
    long skipped_moves;     // no room in the pool, the editor's count
    long skipped_comments;  // no room in the comment area, the editor's count
};

extern carry_counts carried;   // of the file being read

// The library the tables go into begins as an empty pool, so the first table
// is read as the editor loads a library: its root keeps its comment and mark.
void carry_into_empty();
// The library written to path (force: over an existing file) and reported
// as merge reports it; a library that got no table at all is the new
// library's centre move. 1 when written.
int carry_finish(const char* path, int force);
// A whole input file; 1 when it could be read, else reported.
int carry_read_file(const char* path, std::string* text);

void carry_file_start();
void carry_tree_start();
// The move on square pos below node parent (0: the first move of the tree,
// always the centre, taken once however often a tree begins with it). The
// node, or 0 when the tree is full and the move counts as skipped.
std::uint16_t carry_move(std::uint16_t parent, std::uint8_t pos);
// Comment text in display form joined to node's comment with a space. Cut
// to 70 characters when the table is built.
void carry_comment(std::uint16_t node, const std::uint8_t* text, int len);
// The comment of a node without a move, given to the move before it (node),
// or held for the first move when there is none yet; counted either way.
void carry_loose_comment(std::uint16_t node, const std::uint8_t* text, int len);
void carry_mark(std::uint16_t node);

// One line of play being carried: where the next move goes and, once a move
// could not be carried, why the rest of the line is left out with it.
enum carry_state { CARRY_LIVE, CARRY_LOST, CARRY_NO_SPACE, CARRY_TOO_DEEP };
struct carry_line {
    std::uint16_t node;   // the move the next one goes below, 0 before the first
    int depth;            // its move number
    carry_state state;
};
constexpr int SQUARE_PASS = -1;
constexpr int SQUARE_OFF = 0;   // a point off the board
// The next move of the line: a square code, SQUARE_PASS or SQUARE_OFF, and
// whether the right player made it. A move that cannot be carried is counted
// and ends the line.
void carry_play(carry_line* line, int square, int right_player);
// Moves that come after the line ended, counted by why it ended.
void carry_skip(const carry_line* line, long moves);
// The tree as a table merged into the open library, as Ctrl-A merges one;
// into an empty pool it is read as the editor loads a library.
void carry_tree_end();
// The counts of the file, one line each on standard error; 1 when anything
// was left out or changed.
int carry_report(const char* file);
