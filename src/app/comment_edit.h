// The comment editor (E) as the command loop runs it.
#pragma once
#include <cstdint>

// Edits the current move's comment on row 1 until Enter (stored) or a quit
// request (left as it was).
void edit_comment_command();
// The comment area's compaction as the editor asks for it: the panel says
// to wait first. What compact_info_area returns.
std::uint32_t compact_comment_area(std::uint32_t need);
