// Marks, the find-mark walk and the comment search.
#pragma once
#include <cstdint>

#include "library/line.h"

// What M did to the current move's mark.
constexpr int MARK_SET = 1;
constexpr int MARK_CLEARED = 2;
int toggle_mark();

// The marks of the current move and everything below it; clear: and takes them off.
std::uint32_t count_marks(int clear);

// What clearing the marks below the current move did (Ctrl-X).
constexpr int MARKS_NONE = 0;      // nothing marked at or below the move
constexpr int MARKS_KEPT = 1;      // the user said no
constexpr int MARKS_CLEARED = 2;
struct marks_report {
    int outcome;
    std::uint32_t marks;    // the marks found, and cleared when MARKS_CLEARED
};
// Clears them when `confirmed`, the user's answer to the question the
// count asks; the library counts as changed then.
marks_report clear_marks(int confirmed);

// The walk of F (marked moves) and S (comments, or those holding a text)
// below the current move, one hit at a time.
struct hit_walk {
    line_walk walk;
    char text[24];    // what S looks for, folded; empty for every comment
};
struct hit_report {
    int found;            // 1: the line stands on the hit; 0: none left, the line back where it started
    std::uint32_t node;   // the current node afterwards, and the line's length
    std::uint16_t depth;
};
void find_marks_start(hit_walk* walk);
// text as typed (at most 20 characters); "" finds every comment.
void search_start(hit_walk* walk, const char* text);
hit_report next_hit(hit_walk* walk);

int comment_contains(const char* folded_text, std::uint32_t node);
