// The pane's games per reply, kept for the positions last counted: a count
// at a position walks all of its sub-tree (the whole library at the root),
// so it is done once and kept until the library changes.
#include "screen/reply_games.h"

#include "state/state.h"

namespace {

// What the library was when a count was made: its moves (lib_generation)
// and its comment area (where the next comment goes, and its holes).
struct library_stamp {
    std::uint32_t generation;
    std::uint32_t info_next;
    std::uint32_t info_holes;
};

library_stamp stamp_now() { return library_stamp{lib_generation, info_next, info_holes}; }

int same_stamp(const library_stamp& a, const library_stamp& b) {
    return a.generation == b.generation && a.info_next == b.info_next && a.info_holes == b.info_holes;
}

constexpr int KEPT_POSITIONS = 16;

struct kept_position {
    std::uint32_t node;      // 0: empty
    library_stamp stamp;
    std::uint32_t used;      // when it was last asked for, for the oldest to go
    int replies;
    result_tally tallies[MAX_REPLIES];
};

kept_position kept[KEPT_POSITIONS];
std::uint32_t asked = 0;

int results_known = -1;   // library_has_results for results_stamp
library_stamp results_stamp;

}  // namespace

// Only the comment area decides: a move added or deleted without a comment
// cannot add or take away a result comment.
int library_has_results() {
    const library_stamp now = stamp_now();
    if (results_known >= 0 && now.info_next == results_stamp.info_next && now.info_holes == results_stamp.info_holes)
        return results_known;
    results_stamp = now;
    results_known = 0;
    if (info_next <= 1) return 0;
    for (std::uint32_t n = 1; n <= lib_top && !results_known; ++n) {
        if (lib_pool[n].info != 0 && comment_result(n) != RESULT_NONE) results_known = 1;
    }
    return results_known;
}

static kept_position* slot_for(std::uint32_t node, const library_stamp& now) {
    kept_position* oldest = &kept[0];
    for (kept_position& k : kept) {
        if (k.node == node && same_stamp(k.stamp, now)) return &k;
        if (k.used < oldest->used) oldest = &k;
    }
    oldest->node = 0;
    return oldest;
}

int reply_games(std::uint32_t node, result_tally* tallies) {
    const library_stamp now = stamp_now();
    kept_position* k = slot_for(node, now);
    k->used = ++asked;
    if (k->node != node) {
        k->replies = 0;
        for (std::uint32_t c = lib_pool[node].child; c != 0 && k->replies < MAX_REPLIES; c = lib_pool[c].sibling) {
            k->tallies[k->replies] = result_tally{};
            tally_games(c, nullptr, &k->tallies[k->replies]);
            ++k->replies;
        }
        k->node = node;
        k->stamp = now;
    }
    for (int i = 0; i < k->replies; ++i) tallies[i] = k->tallies[i];
    return k->replies;
}
