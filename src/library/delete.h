// Deleting the current move with everything below it.
#pragma once
#include <cstdint>

// What a deletion did.
constexpr int DELETE_NOTHING = 0;      // no line: an empty library
constexpr int DELETE_FIRST_MOVE = 1;   // refused: the first move stays
constexpr int DELETE_DECLINED = 2;     // the user said no to a question
constexpr int DELETE_DONE = 3;
struct delete_report {
    int outcome;
    std::uint32_t moves;    // the moves deleted: the current one and all below it
};

// The moves a deletion of the current move takes when it has to be asked
// for (the move has replies), the move itself counted; 0 when no question
// comes first.
std::uint32_t delete_question_moves();
// Deletes the current move with everything below it; `confirmed` is the
// user's yes to both questions, looked at only when there were questions.
// The line goes back to the move before, and the library counts as changed.
delete_report delete_move(int confirmed);
void release_nodes(std::uint32_t n);
