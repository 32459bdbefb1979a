// Marks, the find-mark walk and the comment search.
#pragma once
#include <cstdint>

void toggle_mark();
std::uint32_t count_marks(int clear);
void clear_marks_command();
void find_next_mark();
void search_comments();
int comment_contains(const char* folded_text, std::uint32_t node);
