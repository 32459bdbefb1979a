// The games and results through each reply of a position, for the pane:
// counted from the library's result comments once per position and kept
// while the library stays as it was, so a key that comes back to a position
// costs a look-up.
#pragma once
#include <cstdint>

#include "comments/results.h"

// 1 when the library holds a result comment anywhere (asked again only
// after the comment area changed).
int library_has_results();
// The tallies of node's replies in their order, filled into tallies (room
// for MAX_REPLIES); returns how many replies node has.
constexpr int MAX_REPLIES = 225;
int reply_games(std::uint32_t node, result_tally* tallies);
