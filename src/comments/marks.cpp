// Marks, the find-mark walk and the comment search. Each operation changes
// the library and the line and says what it did; the questions between its
// steps are the command's.
#include "comments/marks.h"

#include <cstdio>
#include <cstring>

#include "state/state.h"
#include "comments/store.h"
#include "library/line.h"
#include "library/pool.h"

// ---------------------------------------------------------------------------
// Marks

int toggle_mark() {
    int result = MARK_SET;
    if (is_marked(the_index)) {
        clear_mark(the_index);
        result = MARK_CLEARED;
    } else {
        set_mark(the_index);
    }
    modified = 1;
    return result;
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

// Cleared marks are a change to save like any other.
marks_report clear_marks(int confirmed) {
    marks_report report = {MARKS_NONE, count_marks(0)};
    if (report.marks == 0) return report;
    report.outcome = MARKS_KEPT;
    if (!confirmed) return report;
    count_marks(1);
    modified = 1;
    report.outcome = MARKS_CLEARED;
    return report;
}

// ---------------------------------------------------------------------------
// The walks

static int marked_test(std::uint32_t node, const void*) {
    return is_marked(node) != 0;
}

static int any_comment_test(std::uint32_t node, const void*) {
    return node_info(node) != 0;
}

static int text_test(std::uint32_t node, const void* context) {
    const char* text = static_cast<const char*>(context);
    return node_info(node) != 0 && comment_contains(text, node);
}

void find_marks_start(hit_walk* walk) {
    walk->text[0] = '\0';
    walk_start(&walk->walk, marked_test, nullptr);
}

void search_start(hit_walk* walk, const char* text) {
    std::snprintf(walk->text, sizeof walk->text, "%s", text);
    fold_case(walk->text);
    walk_start(&walk->walk, walk->text[0] == '\0' ? any_comment_test : text_test, walk->text);
}

hit_report next_hit(hit_walk* walk) {
    hit_report report = {0, 0, 0};
    report.found = walk_next(&walk->walk);
    report.node = the_index;
    report.depth = move_count;
    return report;
}

// ---------------------------------------------------------------------------
// Comment search

int comment_contains(const char* folded_text, std::uint32_t node) {
    load_comment(node, 1);
    if (std::strlen(folded_text) > comment_len) return 0;
    char copy[100];
    for (std::uint32_t i = 1; i <= comment_len; ++i) copy[i - 1] = static_cast<char>(comment_buf[i]);
    copy[comment_len] = '\0';
    fold_case(copy);
    return std::strstr(copy, folded_text) != nullptr;
}
