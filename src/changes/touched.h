// What one change to the library touched, as it happens: the pool, the
// comment store, the deletion and the reader call these at the one place
// each of them changes a node, so an undo step holds the state of exactly
// the nodes its change touched and nothing else (src/undo turns the record
// into a step). Only raw state is read here: this floor stands right above
// the shared state and below every subsystem that changes it.
//
// The record is a run of entries, each with its length in its last two
// bytes, so that it can be walked both ways (the step is packed from it
// backwards, src/undo/step_record.cpp):
//   TOUCH_NODE    node, and its pos, flags, child, sibling and below
//   TOUCH_COMMENT node, and its comment as it was (stored form, 0..70 bytes)
//   TOUCH_LINE    a count change of the line's moves 1..depth, by squares
//                 and by node
// A node above lib_top as the change began is new: nothing of it is kept,
// nor of its comment (its state afterwards is the step's to take).
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/state.h"

constexpr std::uint8_t TOUCH_NODE = 1;
constexpr std::uint8_t TOUCH_COMMENT = 2;
constexpr std::uint8_t TOUCH_LINE = 3;

// The node fields a step keeps (the comment offset is the store's: comments
// go by their text).
constexpr std::size_t NODE_IMAGE_SIZE = 14;
void node_image_take(std::uint32_t n, std::uint8_t* out);
void node_image_put(std::uint32_t n, const std::uint8_t* image);
// The image's fields into a node of the caller's (its info left alone).
void node_image_read(const std::uint8_t* image, lib_node* out);

extern int touch_recording;          // 1 between touch_begin and touch_end
extern std::uint32_t touch_top;      // lib_top, free_head and lib_used when the change began
extern std::uint32_t touch_free;
extern std::uint32_t touch_used;
extern std::uint8_t* touch_log;      // the entries, touch_log_size bytes
extern std::size_t touch_log_size;
extern int touch_out_of_memory;      // an entry could not be kept: the record is incomplete

void touch_begin();
void touch_end();

void touch_node_now(std::uint32_t n);
void touch_comment_now(std::uint32_t n, const std::uint8_t* text, std::uint32_t len);
void touch_line_now(int depth, std::int64_t change);

// Before node n's pos, flags, child, sibling or below change.
inline void touch_node(std::uint32_t n) {
    if (touch_recording) touch_node_now(n);
}
// Before node n's comment changes: the text it has now (len 0: none).
inline void touch_comment(std::uint32_t n, const std::uint8_t* text, std::uint32_t len) {
    if (touch_recording) touch_comment_now(n, text, len);
}
// Before the counts of move_path[1..depth] change by `change`.
inline void touch_line(int depth, std::int64_t change) {
    if (touch_recording) touch_line_now(depth, change);
}

// Reading an entry back: its kind, node, and where its data starts.
struct touch_entry {
    std::uint8_t kind;
    std::uint32_t node;              // TOUCH_NODE, TOUCH_COMMENT
    const std::uint8_t* data;        // the image, the text, or the squares
    const std::uint8_t* nodes;       // TOUCH_LINE: the line's nodes, 4 bytes each
    std::uint32_t len;               // text bytes, or the line's depth
    std::int64_t change;             // TOUCH_LINE
    std::size_t size;                // the whole entry
};
// The entry that starts at log[at].
touch_entry touch_entry_at(const std::uint8_t* log, std::size_t at);
// The entry that ends right before log[end].
touch_entry touch_entry_before(const std::uint8_t* log, std::size_t end);
// The node of move k + 1 of a TOUCH_LINE entry's line.
std::uint32_t touch_line_node(const touch_entry* e, int k);
