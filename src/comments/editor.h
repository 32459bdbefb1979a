// The one-line comment editor over comment_buf: its state, each key's edit,
// the outcome and the write-back. The command reads the keys and shows.
#pragma once
#include <cstdint>
#include "comments/store.h"

extern std::uint16_t edit_pos;                    // 1..comment_len + 1
extern std::uint16_t edit_max;                    // longest text accepted
extern std::uint8_t old_text[COMMENT_MAX + 1];    // the comment as it was, display form
extern std::uint16_t old_len;
extern std::uint16_t free_after;                  // holes right after the old run

// Starting an edit of the current move's comment.
constexpr int COMMENT_NO_SPACE = 0;   // no comment yet and no byte free: no edit
constexpr int COMMENT_EDITING = 1;    // the old text in comment_buf, edit_max set
int comment_edit_begin();

// What a key did to the edit.
constexpr int EDIT_GOES_ON = 0;
constexpr int EDIT_DONE = 1;        // Enter
constexpr int EDIT_CANCELLED = 2;   // a quit request: the comment stays as it was
// A key other than KEY_EXTENDED; the scan code after KEY_EXTENDED goes to edit_scan_key.
int edit_key(int key);
void edit_scan_key(int scan);

// What the finished edit comes to, once trimmed; all but COMMENT_UNCHANGED
// and COMMENT_NONE mark the library changed.
constexpr int COMMENT_UNCHANGED = 0;
constexpr int COMMENT_NONE = 1;       // empty before and after
constexpr int COMMENT_DELETED = 2;
constexpr int COMMENT_ADDED = 3;
constexpr int COMMENT_UPDATED = 4;
int comment_edit_end();

// The write-back of the finished text in two steps, with a compaction
// between them when the first says one is needed (it returns 1): the
// command asks the store for it and hands its result to
// comment_write_compacted. Nothing touches the comment area before
// comment_write_begin, so a cancelled edit leaves it as it was.
constexpr int COMMENT_STORE_FAILED = 0;
constexpr int COMMENT_STORED = 1;
int comment_write_begin();
void comment_write_compacted(std::uint32_t offset);
int comment_write_end();

void insert_char(std::uint8_t ch, std::uint16_t pos);
void delete_char(std::uint16_t pos);
void word_left(std::uint16_t* pos);
void word_right(std::uint16_t* pos);
