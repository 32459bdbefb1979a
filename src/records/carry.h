// What the game-record readers carry into the library: the moves of one game
// tree (or one game), merged into the library's pool as the editor merges a
// library table, each move as it is read (with --fold the tree is gathered
// whole first, in storage that grows with it, since its orientation is known
// only at its end), and the counts of everything that could not be carried.
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// The counts. `carried` counts one game tree (one game), `file_notes` what
// holds for the whole file: the tool reports the first after each game and
// the second after the file.

struct carry_counts {
    long setup_stones;      // AB, AW, AE points
    long passes;
    long off_board;         // points off the 15 x 15 board, as they stand
    long wrong_player;      // a move by the player not to move
    long occupied;          // a stone on a point already taken
    long not_centre;        // first moves elsewhere than the centre
    long other_size;        // game trees or games for another board size
    long other_game;        // game trees of another game (GM)
    long other_rule;        // game trees whose RU names another rule than the one asked for
    long below;             // moves below or inside what was left out
    long too_deep;          // moves beyond move 225 of a line
    long variations;        // variations left out (the main line only)
    // Counted only for comments of moves new to the library, which alone
    // the merge takes:
    long centre_comments;   // comments before the first move, given to the centre move
    long moved_comments;    // comments of nodes without a move, given to the move before
    long cut_comments;      // comments cut to 70 characters
    long foreign_chars;     // kept characters outside printable ASCII and the six letters
    long reserved_chars;    // kept [ \ ] { | }, whose codes hold the letters
    long line_breaks;       // kept line breaks inside comments, now spaces
    long guessed_chars;     // kept characters of text without CA read as ISO-8859-1
    long unknown_chars;     // kept characters of a charset iconv does not know, now ?
    long results;           // results and players written as a comment (--result)
    long cut_results;       // results left out: the game's line was cut short (off the board, an occupied point)
    long joined_lines;      // games turned (--fold) to join a line the library holds
    long lost_comments;     // comments with no move to go to
    long merge_comments;    // comments the merge did not take: the move was there, or skipped
    long merge_marks;       // marks the merge did not take, likewise
    long skipped_moves;     // no room in the pool, the editor's count
    long skipped_comments;  // no room in the comment area, the editor's count
};

// What is not carried, by property name ("LB 3, TR 1").
constexpr int NAMED_MAX = 48;
struct named_count {
    std::uint64_t key;   // the name's letters packed, the first in the lowest byte
    char name[8];
    long count;
};

struct file_counts {
    long several_moves;     // nodes with several moves, read in order
    long other_rules;       // GM[1] game trees with five-in-a-row rules, read
    long unknown_charset;   // game trees whose CA iconv does not know
    char unknown_name[32];  // the first such CA
    int named_used;
    named_count named[NAMED_MAX];
    long named_other;       // kinds beyond the table
};

extern carry_counts carried;
extern file_counts file_notes;

void carry_file_start();
// One more property not carried; key is the name's letters packed as in
// named_count.
void carry_count_property(std::uint64_t key, const char* name);

// ---------------------------------------------------------------------------
// How a game is put on the board

struct carry_options {
    int shift;       // move each game so that its first stone is on the centre
    int fold;        // turn and mirror each tree into its canonical orientation
    int result;      // the result and players as the last move's comment
    const char* player;   // only the games of this player (--player), null for all
    int player_colour;    // with player: 0 either colour, RESULT_BLACK or RESULT_WHITE
    // With fold: into the orientation in which the library holds the longest
    // part of the tree already, where it holds more than the centre; the
    // canonical rule chooses among ties.
    int fold_to_library;
};
extern carry_options carry_opts;
// The games left out as other players' (--player), over the whole run.
extern long games_of_others;
// 1 when a game whose players have these names (either may be null) is one
// carry_opts.player asks for: every game without --player.
int carry_players_wanted(const char* black, std::size_t black_length, const char* white, std::size_t white_length);

// Where a game stands on the board: the offset --shift chose at its first
// stone, and the board's size.
struct carry_place {
    int width;
    int height;
    int dx;
    int dy;
    int placed;   // the offset is chosen
};
// A fresh placement for a game on a board of width x height; 0 when the game
// cannot be taken (another size without --shift), counted as other_size.
int carry_place_start(carry_place* place, int width, int height);
// The square of point (x, y), both from 1 at the top-left corner of the
// game's board, or SQUARE_OFF when it lands off the 15 x 15 board.
int carry_place_square(carry_place* place, int x, int y);

// ---------------------------------------------------------------------------
// The tree being carried

// A new tree begins, its merge with it unless --fold gathers it first. When
// memory runs out for what the tree holds, the tool reports moves skipped, as
// a full pool does.
void carry_tree_start();
// The move on square pos below node parent (0: the first move of the tree,
// always the centre, taken once however often a tree begins with it). The
// node, or 0 when no node could be had and the move counts as skipped. The
// moves of a tree come in pre-order: parent is the node made last or one
// before it on its line. What a node is given (its comment, mark and flags,
// and carry_has_text's answer) is given while it stands on that line, or
// after it left only when it had been given something before.
std::uint32_t carry_move(std::uint32_t parent, std::uint8_t pos);

// One character of comment text as the library shows it, with why it is what
// it is, so that only what is kept after the cut to 70 characters is counted.
enum carry_char_kind : std::uint8_t {
    CHAR_KEPT, CHAR_FOREIGN, CHAR_RESERVED, CHAR_BREAK, CHAR_GUESSED, CHAR_UNKNOWN
};
// Opens a piece of text for node (joined to its comment with a space), then
// characters one by one; the piece is counted as cut when it did not fit.
void carry_text_begin(std::uint32_t node);
void carry_text_char(std::uint8_t display, carry_char_kind kind);
void carry_text_end();
// One Unicode character of text: a hard line break, a character that could
// not be read, or one to show (the six letters as themselves, printable
// ASCII, anything else '?'), each counted by why it changed. guessed: the
// text had no charset and was read as ISO-8859-1; unknown_charset: its
// charset is one iconv does not know.
constexpr std::uint32_t CARRY_HARD_BREAK = 0x2028;
constexpr std::uint32_t CARRY_BAD_CHAR = 0xFFFFFFFF;
constexpr std::uint32_t CARRY_NO_CHAR = 0xFFFFFFFE;
void carry_text_code(std::uint32_t code, int unknown_charset, int guessed);
// The comment of a node without a move goes to the move before it (node), or
// is held for the first move when there is none yet; counted either way.
// Call before carry_text_begin with the node the text goes to.
std::uint32_t carry_loose_target(std::uint32_t node);
// The comment just given to node holds the game's result (--result).
void carry_result(std::uint32_t node);
// The one form of a result comment (--result): the result's word, "B+",
// "W+", "Draw" or "?" (comments/results.h reads it back), then, when the
// record names a player, the players as black - white ("?" for one it does
// not name). carry_result_word opens node's comment with the word; the
// reader then gives each name as a piece of text of its own.
void carry_result_word(std::uint32_t node, int result);
// A player's name as the comment shows it: an engine's manager names it by
// its file, "pbrain-" and all, and the file's extension goes too ("pbrain-
// hewer.exe" is "hewer"); a name with a blank in it is a person's, kept.
void carry_player_name(const char** text, std::size_t* length);
// 1 when node has a comment already.
int carry_has_text(std::uint32_t node);
void carry_mark(std::uint32_t node);
// The editor's flag bits 3..0 of the move.
void carry_low_flags(std::uint32_t node, std::uint8_t bits);

// One line of play being carried: where the next move goes, the stones on
// the board, and once a move could not be carried, why the rest of the line
// is left out with it.
enum carry_state { CARRY_LIVE, CARRY_LOST, CARRY_NO_SPACE, CARRY_TOO_DEEP };
struct carry_line {
    std::uint32_t node;   // the move the next one goes below, 0 before the first
    int depth;            // its move number
    carry_state state;
    std::uint64_t stones[4];   // squares taken on this line
};
void carry_line_start(carry_line* line);
// 1 (the default) while a move on a point already taken ends its line. A
// tree that TOVREK wrote is its library as it stood, whatever the library
// holds (a merged table may hold such a line), so its reader sets 0.
extern int carry_check_stones;
constexpr int SQUARE_PASS = -1;
constexpr int SQUARE_OFF = 0;   // a point off the board
// The next move of the line: a square code, SQUARE_PASS or SQUARE_OFF, and
// whether the right player made it. A move that cannot be carried is counted
// and ends the line.
void carry_play(carry_line* line, int square, int right_player);
// Back to an earlier point of the same line (a variation ends): the stones
// of the moves after node `to` come off the board.
void carry_line_back(carry_line* line, std::uint32_t to);
// Moves that come after the line ended, counted by why it ended.
void carry_skip(const carry_line* line, long moves);
// The tree merged into the open library as Ctrl-A merges a table of it (into
// an empty pool, as the editor loads one), turned into its canonical
// orientation first with --fold. 1 when the tree was merged.
int carry_tree_end();

// The canonical orientation of squares[0..count-1] (a line or a tree in the
// order the record gives it): the symmetry 0..7 of state/geometry.h that
// turns or mirrors it about the centre into the smallest sequence.
int carry_canonical_turn(const std::uint8_t* squares, std::size_t count);
