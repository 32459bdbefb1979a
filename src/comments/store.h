// The comment area and the two character forms of comment text.
#pragma once
#include <cstdint>

#include "state/state.h"

void recount_info_free();
void to_stored_char(std::uint8_t* c);
void to_display_char(std::uint8_t* c);
void fold_case(char* text);
void load_comment(std::uint32_t node, int convert);
int store_comment(std::uint32_t node, int convert);
void release_comment(std::uint32_t node, int clear);
std::uint32_t find_comment_owner(std::uint32_t offset);
std::uint32_t compact_info_area(std::uint32_t need);
