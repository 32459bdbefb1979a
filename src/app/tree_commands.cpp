// The move tree's and the marks' commands: the questions asked between an
// operation's steps, the operation, and its report on the panel.
#include "app/tree_commands.h"

#include <cstdio>

#include "comments/marks.h"
#include "library/delete.h"
#include "library/line.h"
#include "library/pool.h"
#include "screen/board.h"
#include "screen/panel.h"
#include "screen/tree_reports.h"

void fresh_library() {
    show_credit_line();
    lib_reset();
    board_view_forget();
}

void play_command() {
    show_move_report(place_command());
}

// ---------------------------------------------------------------------------
// Deleting

// A move with replies goes only after two yes answers.
static int confirm_delete(std::uint32_t moves) {
    char question[40];
    std::snprintf(question, sizeof question, "Delete %lu moves ?", static_cast<unsigned long>(moves));
    if (!ask_yes_no(question)) return 0;
    return ask_yes_no("Are you really sure ?");
}

void delete_command() {
    std::uint32_t moves = delete_question_moves();
    int confirmed = moves == 0 || confirm_delete(moves);
    delete_report report = delete_move(confirmed);
    show_delete_report(&report);
}

// ---------------------------------------------------------------------------
// Marks

void mark_command() {
    show_mark_report(toggle_mark());
}

void clear_marks_command() {
    std::uint32_t marks = count_marks(0);
    int confirmed = 0;
    if (marks > 0) {
        char question[40];
        std::snprintf(question, sizeof question, "Delete %lu marks ?", static_cast<unsigned long>(marks));
        confirmed = ask_yes_no(question);
    }
    marks_report report = clear_marks(confirmed);
    show_marks_report(&report);
}

// ---------------------------------------------------------------------------
// Walks

// Each hit is shown and the user asked to go on; 1 when the user stayed at
// one (the line stands there), 0 when the walk ran out.
static int walk_hits(hit_walk* walk, const char* question) {
    while (next_hit(walk).found) {
        show_hit();
        if (!ask_yes_no(question)) return 1;
    }
    return 0;
}

void find_mark_command() {
    hit_walk walk;
    find_marks_start(&walk);
    if (!walk_hits(&walk, "Find next mark?")) show_no_more_marks();
}

void search_command() {
    char text[24];
    show_search_prompt();
    read_line(text, 0, 20, 0);
    if (text[0] == '\0') {
        if (!ask_yes_no("Search ALL comments?")) return;
    } else {
        show_search_text(text);
    }
    hit_walk walk;
    search_start(&walk, text);
    if (walk_hits(&walk, "Search next comment?")) show_search_stopped();
    else show_no_more_comments();
}
