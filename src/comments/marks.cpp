// Marks, the find-mark walk and the comment search.
#include "comments/marks.h"

#include <cstdio>
#include <cstring>

#include "state/state.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"
#include "screen/board.h"
#include "screen/status.h"
#include "screen/panel.h"

// ---- Marks --------------------------------------------------------------

void toggle_mark() {
    if (is_marked(the_index)) {
        clear_mark(the_index);
        show_at(18, 50, "MARK cleared");
    } else {
        set_mark(the_index);
    }
    modified = 1;
}

static std::uint32_t take_mark(std::uint32_t n, int clear) {
    if (!is_marked(n)) return 0;
    if (clear) clear_mark(n);
    return 1;
}

// The current node and its own sub-tree: the walk starts at its first child,
// so the current node's siblings stay out.
std::uint32_t count_marks(int clear) {
    std::uint32_t count = take_mark(the_index, clear);
    int depth = 0;
    for (std::uint32_t cur = lib_pool[the_index].child; cur != 0; cur = preorder_next(cur, &depth))
        count += take_mark(cur, clear);
    return count;
}

void clear_marks_command() {
    std::uint32_t n = count_marks(0);
    if (n > 0) {
        char prompt[40];
        std::snprintf(prompt, sizeof prompt, "Delete %lu marks ?", static_cast<unsigned long>(n));
        // Cleared marks are a change to save like any other.
        if (ask_yes_no(prompt)) {
            count_marks(1);
            modified = 1;
        }
        return;
    }
    text_cell(17, 50);
    show_at(18, 50, "No marks");
}

// ---- The line walk ------------------------------------------------------

typedef int (*walk_test)(std::uint32_t node, const char* text);

static void show_hit() {
    draw_board();
    show_move_row();
    show_var_row(0);
    show_comment_row();
}

// What line_walk looks for and asks at each hit, for stop_at_hit.
static walk_test hit_test = nullptr;
static const char* hit_text = nullptr;
static const char* hit_question = nullptr;

// A hit is shown and the user asked to go on; "no" stops the walk there.
static int stop_at_hit(std::uint32_t node) {
    if (!hit_test(node, hit_text)) return 0;
    show_hit();
    return !ask_yes_no(hit_question);
}

// Returns 1 when the user stopped at a hit (the line stays there), 0 when the
// walk ran out and the line is back where it started.
static int line_walk(walk_test test, const char* text, const char* question) {
    hit_test = test;
    hit_text = text;
    hit_question = question;
    return walk_line_below(stop_at_hit);
}

// ---- Find mark ----------------------------------------------------------

static int marked_test(std::uint32_t node, const char*) {
    return is_marked(node) != 0;
}

void find_next_mark() {
    if (line_walk(marked_test, nullptr, "Find next mark?")) return;
    text_cell(17, 50);
    show_at(18, 50, "No more marks");
}

// ---- Comment search -----------------------------------------------------

int comment_contains(const char* folded_text, std::uint32_t node) {
    load_comment(node, 1);
    if (std::strlen(folded_text) > comment_len) return 0;
    char copy[100];
    for (std::uint32_t i = 1; i <= comment_len; ++i) copy[i - 1] = static_cast<char>(comment_buf[i]);
    copy[comment_len] = '\0';
    fold_case(copy);
    return std::strstr(copy, folded_text) != nullptr;
}

static int any_comment_test(std::uint32_t node, const char*) {
    return node_info(node) != 0;
}

static int text_test(std::uint32_t node, const char* text) {
    return node_info(node) != 0 && comment_contains(text, node);
}

void search_comments() {
    char text[24];
    show_at(17, 50, "Enter string to search:");
    read_line(text, 0, 20);
    walk_test test = any_comment_test;
    if (text[0] == '\0') {
        if (!ask_yes_no("Search ALL comments?")) return;
    } else {
        show_at(19, 50, "Search: \"%s\"", text);
        fold_case(text);
        test = text_test;
    }
    if (line_walk(test, text, "Search next comment?")) {
        text_cell(19, 50);
        return;
    }
    text_cell(17, 50);
    text_cell(18, 50);
    show_at(19, 50, "No more comments");
}
