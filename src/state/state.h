// The state every subsystem shares: the node pool and its tree, the current
// line, the comment area with its working copy, the cursor, the two flags and
// the one scratch stack of the tree walks. It is the ground floor of the
// system's own code: it includes nothing of the system but the board's
// geometry beside it (state/geometry.h), and everything above
// it (screen, library, comments, files, the program's loops) reads it here.
// All of it is global and lives for the whole run; the library reset
// (library/pool.cpp) is the one place that empties it.
//
// The pool and the comment area are arenas: sized at start (8000 nodes and
// 20000 bytes unless the editor is told otherwise) and grown only by
// arena_grow, which only the reader calls, when a load or a merge brings more
// than they hold. Nothing else takes memory per node but the position index
// (library/positions.cpp), an arena of its own, grown only when it is built.
#pragma once
#include <cstdint>

#include "state/geometry.h"

// ---------------------------------------------------------------------------
// The node pool and the move tree

constexpr std::uint32_t POOL_NODES_DEFAULT = 8000;
constexpr std::uint32_t INFO_BYTES_DEFAULT = 20000;
// The hard maximum: twice a very large archive of 100,000 games of 40 moves
// each, and at 20 bytes a node plus the comments under 0.5 GB, which even
// the smallest machine we run on holds with room for the growth's copy. A
// file of that size is under the stream's read limit.
constexpr std::uint32_t POOL_NODES_MAX = 16000000;
constexpr std::uint32_t INFO_BYTES_MAX = 160000000;

constexpr std::uint8_t FLAG_SIBLING = 0x80;   // file only: a next sibling follows
constexpr std::uint8_t FLAG_LEAF = 0x40;      // file only: the node has no reply
constexpr std::uint8_t FLAG_COMMENT = 0x20;   // file only: comment bytes follow
constexpr std::uint8_t FLAG_MARK = 0x10;      // the user's mark

struct lib_node {
    std::uint8_t pos;        // its square (state/geometry.h)
    std::uint8_t flags;      // FLAG_ bits
    std::uint32_t child;     // first reply; on a free node the next free node
    std::uint32_t sibling;   // next reply of the parent, 0 = last
    std::uint32_t info;      // offset of the comment in info_area, 0 = none
    std::uint32_t below;     // moves in the sub-tree below this node (the Var row)
};

extern lib_node* lib_pool;          // the tree, nodes 0..lib_size; index 0 is the anchor
extern std::uint32_t lib_size;      // usable nodes 1..lib_size
extern std::uint32_t lib_top;       // nodes above it were never handed out since the reset: free
extern std::uint32_t free_head;     // first node given back, 0 = none (then lib_top + 1 is next)
extern std::uint32_t lib_used;      // nodes in use
extern std::uint32_t lib_generation; // bumped by every change of the tree's moves, so what is kept about them can tell it is stale

// ---------------------------------------------------------------------------
// The current line of play

constexpr int MAX_LINE = 225;

extern std::uint32_t move_path[MAX_LINE + 1];   // entries 1..move_count; [1] is the root
extern std::uint16_t move_count;                // moves on the line, 0 only while empty
extern std::uint32_t the_index;                 // the current node, move_path[move_count]

extern std::uint16_t cursor_x;   // cursor column 1..15
extern std::uint16_t cursor_y;   // cursor row 1..15

// ---------------------------------------------------------------------------
// The comment area and the working copy of one comment

constexpr int COMMENT_MAX = 70;

extern std::uint8_t* info_area;                     // offsets 0..info_size; comments in stored form, end mark on the last byte
extern std::uint32_t info_size;                     // usable offsets 1..info_size
extern std::uint32_t info_next;                     // first byte after the used region
extern std::uint32_t info_holes;                    // zero bytes inside the used region
extern std::uint32_t info_free;                     // info_holes + info_size + 1 - info_next, as last recounted
extern std::uint8_t comment_buf[COMMENT_MAX + 1];   // positions 1..comment_len
extern std::uint16_t comment_len;                   // 0 = no comment

// ---------------------------------------------------------------------------
// The arenas' sizes

extern std::uint32_t pool_nodes_wanted;   // the pool's size after a reset, and the free nodes a growth leaves
extern std::uint32_t info_bytes_wanted;   // the same for the comment area
// Sizes both arenas for the run; 1 when the memory was there.
int arena_setup(std::uint32_t nodes, std::uint32_t bytes);
// Makes room for at least `nodes` usable nodes and `bytes` usable comment
// bytes, within the hard maximum; what was there stays. 1 when both are now
// at least that large (or were already), 0 when memory or the maximum
// refused: the sizes are then as large as they could be made.
int arena_grow(std::uint32_t nodes, std::uint32_t bytes);
// How far a load or a merge grows an arena of size that is full: doubled,
// by at least the run's wanted free space, and to at_least; within 32 bits.
std::uint32_t arena_doubled(std::uint32_t size, std::uint32_t at_least, std::uint32_t wanted);
// After a load or a merge that grew the pool or the comment area, the run's
// wanted free space on top of what it filled (the caller recounts info_free).
void arena_leave_room(int pool_grown, int info_grown);

// ---------------------------------------------------------------------------
// Modes, flags and scratch

extern std::uint16_t update_mode;   // 0 Display Mode, 1 Update Mode; switched only by Enter
extern std::uint16_t modified;      // 1 while the library in memory differs from its file
extern std::uint32_t var_node;      // node the Var row shows, 0 = row to be written afresh

// The rule the window judges moves by (rules/rules.h's RULE_NONE ..
// RULE_RENJU): none unless the user picks one; the pane shows it and, under
// renju with the markers on, the board black's forbidden points.
extern int game_rule;

// What the last operation reported that the status rows have no room for
// (a five on the board, an undo's step dropped, an engine's answer): the pane
// beneath the screen shows it while it is not empty. Whoever reports sets
// it with set_pane_note; each command key clears it first.
constexpr int PANE_NOTE_MAX = 160;
extern char pane_note[PANE_NOTE_MAX + 1];
void set_pane_note(const char* text);   // cut to PANE_NOTE_MAX; nullptr or "" clears it

// Scratch stack of every iterative tree walk; one walk uses it at a time.
constexpr int WALK_STACK_SIZE = 451;
extern std::uint32_t walk_stack[WALK_STACK_SIZE];
