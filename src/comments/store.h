// The comment area and the two character forms of comment text.
#pragma once
#include <cstdint>

#include "state/state.h"

void recount_info_free();
// 1 when a new text of `length` bytes fits in the area only once its holes
// are compacted (after recount_info_free).
int store_needs_compaction(std::uint32_t length);
void to_stored_char(std::uint8_t* c);
void to_display_char(std::uint8_t* c);
void fold_case(char* text);
void load_comment(std::uint32_t node, int convert);
int store_comment(std::uint32_t node, int convert);
void release_comment(std::uint32_t node, int clear);
std::uint32_t find_comment_owner(std::uint32_t offset);
// Slides the comments over the holes until one of `need` bytes lies in front
// of the next comment (its offset returned) or the area is packed (0). The
// command that asks for it says "wait" first: it can take a while.
std::uint32_t compact_info_area(std::uint32_t need);
