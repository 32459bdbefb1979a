// The one-line comment editor.
#pragma once
#include <cstdint>
#include "comments/store.h"

extern std::uint16_t edit_pos;                    // 1..comment_len + 1
extern std::uint16_t edit_max;                    // longest text accepted
extern std::uint8_t old_text[COMMENT_MAX + 1];    // the comment as it was, display form
extern std::uint16_t old_len;
extern std::uint16_t free_after;                  // holes right after the old run

void edit_comment();
void insert_char(std::uint8_t ch, std::uint16_t pos);
void delete_char(std::uint16_t pos);
void word_left(std::uint16_t* pos);
void word_right(std::uint16_t* pos);
