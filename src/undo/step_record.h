// One undo step as bytes: what its change touched, packed from the record
// changes/touched.h keeps, and put back either way. The history
// (undo/history.cpp) keeps the records back to back in one area and frames
// each with its length; this file writes and reads what lies between.
//
// A record holds, in this order:
//   a header of variable-length integers: the kind and detail in one byte,
//     the journal's epoch, lib_top, free_head and lib_used before, and the
//     change of each (the marks cleared, for that kind)
//   two line changes, each as the tails behind the common prefix of its two
//     lines: from the line the step before ended on to the line this key
//     began on, and from that to the line it ended on. Each is read with the
//     line on either side, so the history keeps the two lines it stands
//     between and every record stays small
//   the comments of the nodes the change made (node, text)
//   the touched entries, last first: of a node only the fields that changed
//     (before and after), of a comment the text before and what changed of
//     it, of a line's counts the change and the line's squares behind the
//     prefix it shares with the line the key began on
//   the nodes the change made, as they became: a link to the next node (a
//     first reply) or to the node right after the sub-tree (the next reply,
//     as a read lays them out) takes two bits and no number
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/state.h"

// The records' bytes: [start, end) in use, oldest first.
struct step_area {
    std::uint8_t* data;
    std::size_t start;
    std::size_t end;
    std::size_t capacity;
};
// Room for `more` bytes at the end (the area grows or slides down to make
// it); nullptr when memory refused.
std::uint8_t* step_area_room(step_area* a, std::size_t more);

// A line of squares from the root.
struct step_line {
    std::uint8_t squares[MAX_LINE];
    int length;
};

struct step_facts {
    int kind;
    int detail;
    std::uint32_t count;   // marks cleared
    std::uint32_t epoch;
};
// Writes the record of the change the touch record holds, at the end of the
// area. `ended` is the line the step before ended on, `began` the line the
// key began on; the line it ends on is the one shown now. 0 when memory
// refused (the area then holds what it held).
int step_append(step_area* a, const step_facts* facts, const step_line* ended, const step_line* began);

// A record read back.
struct step_view {
    std::uint8_t kind;
    std::uint8_t detail;
    std::uint32_t epoch;
    std::uint32_t count;            // marks cleared
    std::uint32_t top[2];           // lib_top, free_head and lib_used before and after
    std::uint32_t free[2];
    std::uint32_t used[2];
    const std::uint8_t* lines[2];   // the two line changes
    const std::uint8_t* comments;   // the new nodes' comments
    const std::uint8_t* end;
};
// The record that starts at offset `at` of the area, and the offset behind it.
std::size_t step_next(const step_area* a, std::size_t at, step_view* v);
// The record that ends right before offset `end`, and the offset it starts at.
std::size_t step_previous(const step_area* a, std::size_t end, step_view* v);

// The lines of a step from the one it ended on (`after`): the line its key
// began on and the line the step before ended on.
void step_lines_back(const step_view* v, const step_line* after, step_line* began, step_line* ended_before);
// From the line the step before ended on: the line the key began on and
// the one the step ended on.
void step_lines_on(const step_view* v, const step_line* ended_before, step_line* began, step_line* after);

// The library as it was before the step, and as it became; `began` is the
// line the key began on (the lines of the counts are kept against it).
void step_undo(const step_view* v, const step_line* began);
void step_redo(const step_view* v, const step_line* began);

// Gives node n the text (stored form, end mark on its last byte), or none;
// the area is compacted or grown when its tail is too short. 0 when even
// the largest area had no room. The text goes through comment_buf, which
// the caller keeps if it needs it.
int step_put_comment(std::uint32_t n, const std::uint8_t* text, std::uint32_t len);
