// The state every subsystem shares: the node pool and its tree, the current
// line, the comment area with its working copy, the cursor, the two flags and
// the one scratch stack of the tree walks. It is the ground floor of the
// system's own code: it includes nothing of the system, and everything above
// it (screen, library, comments, files, the program's loops) reads it here.
// All of it is global, fixed in size and lives for the whole run; the library
// reset (library/pool.cpp) is the one place that empties it.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------
// The node pool and the move tree

constexpr int LIB_SIZE = 8000;          // usable nodes 1..8000; 0 is the anchor
constexpr std::uint8_t CENTRE_POS = 120;

constexpr std::uint8_t FLAG_SIBLING = 0x80;   // file only: a next sibling follows
constexpr std::uint8_t FLAG_LEAF = 0x40;      // file only: the node has no reply
constexpr std::uint8_t FLAG_COMMENT = 0x20;   // file only: comment bytes follow
constexpr std::uint8_t FLAG_MARK = 0x10;      // the user's mark

struct lib_node {
    std::uint8_t pos;        // square x + 16*(y-1)
    std::uint8_t flags;      // FLAG_ bits
    std::uint16_t child;     // first reply; on a free node the next free node
    std::uint16_t sibling;   // next reply of the parent, 0 = last
    std::uint16_t info;      // offset of the comment in info_area, 0 = none
};

extern lib_node lib_pool[LIB_SIZE + 1];   // the tree; index 0 is the anchor
extern std::uint16_t free_head;           // first free node, 0 = pool exhausted
extern std::uint16_t lib_used;            // nodes in use

// ---------------------------------------------------------------------------
// The current line of play

constexpr int MAX_LINE = 225;

extern std::uint16_t move_path[MAX_LINE + 1];   // entries 1..move_count; [1] is the root
extern std::uint16_t move_count;                // moves on the line, 0 only while empty
extern std::uint16_t the_index;                 // the current node, move_path[move_count]

extern std::uint16_t cursor_x;   // cursor column 1..15
extern std::uint16_t cursor_y;   // cursor row 1..15

// ---------------------------------------------------------------------------
// The comment area and the working copy of one comment

constexpr int INFO_SIZE = 20000;     // usable offsets 1..20000
constexpr int COMMENT_MAX = 70;

extern std::uint8_t info_area[INFO_SIZE + 1];      // comments in stored form, end mark on the last byte
extern std::uint16_t info_next;                     // first byte after the used region
extern std::uint16_t info_holes;                    // zero bytes inside the used region
extern std::uint16_t info_free;                     // info_holes + 20001 - info_next, as last recounted
extern std::uint8_t comment_buf[COMMENT_MAX + 1];   // positions 1..comment_len
extern std::uint16_t comment_len;                   // 0 = no comment

// ---------------------------------------------------------------------------
// Modes, flags and scratch

extern std::uint16_t update_mode;   // 0 Display Mode, 1 Update Mode; switched only by Enter
extern std::uint16_t modified;      // 1 while the library in memory differs from its file
extern std::uint16_t var_node;      // node the Var row shows, 0 = row to be written afresh

// Scratch stack of every iterative tree walk; one walk uses it at a time.
constexpr int WALK_STACK_SIZE = 451;
extern std::uint16_t walk_stack[WALK_STACK_SIZE];
