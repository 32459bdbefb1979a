// Undo and redo: the library's changes as steps, each holding only what its
// change touched (changes/touched.h records it as the change happens), back
// to the library as it was loaded and forward again. A step keeps the
// touched nodes as they were and as they became, the comments by their text,
// and the line before and after; undoing or redoing it puts those back, so
// the tree is exactly what it was, node for node, and a redo finds every
// node where the steps after it expect it.
//
// The history lives within a memory budget: past it the oldest steps go,
// and the pane says so once. It also knows which step the library's file
// holds (the state at load or at the last save), so that undoing back to it
// clears `modified`.
#pragma once
#include <cstddef>
#include <cstdint>

// What a step did, as the panel names it.
constexpr int STEP_NONE = 0;
constexpr int STEP_ADD = 1;          // a move added (square)
constexpr int STEP_DELETE = 2;       // moves deleted (count)
constexpr int STEP_COMMENT = 3;      // a comment added, changed or deleted (detail)
constexpr int STEP_MARK = 4;         // the mark set or cleared (detail)
constexpr int STEP_CLEAR_MARKS = 5;  // marks cleared (count)
constexpr int STEP_MERGE = 6;        // a table merged (count: the moves it added)

constexpr int COMMENT_WAS_ADDED = 1;
constexpr int COMMENT_WAS_CHANGED = 2;
constexpr int COMMENT_WAS_DELETED = 3;
constexpr int MARK_WAS_SET = 1;
constexpr int MARK_WAS_CLEARED = 2;

constexpr int UNDO_NOTHING = 0;   // "Nothing to undo"
constexpr int UNDO_DONE = 1;
constexpr int REDO_NOTHING = 2;   // "Nothing to redo"
constexpr int REDO_DONE = 3;
struct undo_report {
    int outcome;
    int kind;              // STEP_ of the step undone or redone
    int detail;            // COMMENT_WAS_ or MARK_WAS_
    std::uint32_t count;   // moves or marks
    std::uint8_t square;   // the move added
    int same_epoch;        // the step was made since the journal last began afresh
};

// The budget the run starts with.
constexpr std::size_t HISTORY_BUDGET_DEFAULT = std::size_t{256} << 20;
void history_set_budget(std::size_t bytes);
std::size_t history_budget();
std::size_t history_memory();        // bytes the steps hold now
std::uint32_t history_steps();       // steps kept, undone ones included
std::uint32_t history_position();    // steps that can be undone

// A new library: no steps; the library as it is now is its file's unless
// `modified` says otherwise.
void history_forget();
// Around one key that may change the library: begin opens a record, end
// keeps it as a step of `kind` when the key changed anything (and drops the
// steps that could have been redone). 1 when a step was kept, 0 when the
// key changed nothing, HISTORY_NOT_KEPT when it changed the library but
// there was no memory to keep the step (the history is then forgotten).
constexpr int HISTORY_NOT_KEPT = 2;
void history_begin();
int history_end(int kind);
// After any key: a library not `modified` is its file's (a save).
void history_note_saved();

undo_report history_undo();
undo_report history_redo();
// The journal's view. The epoch counts the times the journal began afresh
// (a save, a record that holds the whole library): a step of an earlier
// epoch is not among the journal's, so its undo cannot be written as one.
void history_new_epoch();
// The line as it was when the key of the last step began (squares from the
// root), and its length.
const std::uint8_t* history_line_before(int* length);
// Puts the line along squares from the root; the moves it could follow.
int history_put_line(const std::uint8_t* squares, int length);
// Gives node n the comment text (stored form) or none (length 0): the
// comment area compacted or grown as needed. 0 when it could not be stored.
int history_put_comment(std::uint32_t n, const std::uint8_t* text, std::uint32_t length);
