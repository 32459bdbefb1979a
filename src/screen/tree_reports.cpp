// The move tree's and the comments' reports on the panel. A report becomes
// the lines it shows at their cells, so the texts stand in one place; the
// editor's row 1 and a walk's hit draw more than text lines and are drawn
// here directly.
#include "screen/tree_reports.h"

#include "state/state.h"
#include "comments/editor.h"
#include "platform/keys.h"
#include "screen/board.h"
#include "screen/pane.h"
#include "screen/panel.h"
#include "screen/rows.h"
#include "screen/status.h"

static void show_lines_of(void (*fill)(report_lines*)) {
    report_lines lines;
    report_clear(&lines);
    fill(&lines);
    show_report_lines(&lines);
}

void show_credit_line() {
    show_at(ROW_TOP, COL_TOP, "Opening library editor for five-in-a-row");
}

// ---------------------------------------------------------------------------
// The move tree

void move_report_lines(int result, report_lines* lines) {
    if (result != MOVE_POOL_FULL) return;
    report_add(lines, ROW_MESSAGE_1, COL_PANEL, "NO SPACE: Library is full");
    report_add(lines, ROW_MESSAGE_2, COL_PANEL, "No more moves can be added");
}

void show_move_report(int result) {
    report_lines lines;
    report_clear(&lines);
    move_report_lines(result, &lines);
    show_report_lines(&lines);
}

// A deletion that was asked for left its question and answer on the rows.
void delete_report_lines(const delete_report* report, report_lines* lines) {
    if (report->outcome == DELETE_FIRST_MOVE) report_add(lines, ROW_MESSAGE_1, COL_PANEL, "Can't delete first move!");
}

void show_delete_report(const delete_report* report) {
    report_lines lines;
    report_clear(&lines);
    delete_report_lines(report, &lines);
    show_report_lines(&lines);
}

// ---------------------------------------------------------------------------
// Marks and walks

void show_mark_report(int result) {
    if (result == MARK_CLEARED) show_at(ROW_MESSAGE_2, COL_PANEL, "MARK cleared");
}

void show_marks_report(const marks_report* report) {
    if (report->outcome != MARKS_NONE) return;
    text_cell(ROW_MESSAGE_1, COL_PANEL);
    show_at(ROW_MESSAGE_2, COL_PANEL, "No marks");
}

void show_hit() {
    draw_board();
    show_move_row();
    show_var_row(0);
    show_comment_row();
    draw_pane();
}

static void no_more_marks_lines(report_lines* lines) {
    report_add(lines, ROW_MESSAGE_1, COL_PANEL, "%s", "");
    report_add(lines, ROW_MESSAGE_2, COL_PANEL, "No more marks");
}

void show_no_more_marks() { show_lines_of(no_more_marks_lines); }

void show_search_prompt() {
    show_at(ROW_MESSAGE_1, COL_PANEL, "Enter string to search:");
}

void show_search_text(const char* text) {
    show_at(ROW_MESSAGE_3, COL_PANEL, "Search: \"%s\"", text);
}

void show_search_stopped() {
    text_cell(ROW_MESSAGE_3, COL_PANEL);
}

static void no_more_comments_lines(report_lines* lines) {
    report_add(lines, ROW_MESSAGE_1, COL_PANEL, "%s", "");
    report_add(lines, ROW_MESSAGE_2, COL_PANEL, "%s", "");
    report_add(lines, ROW_MESSAGE_3, COL_PANEL, "No more comments");
}

void show_no_more_comments() { show_lines_of(no_more_comments_lines); }

// ---------------------------------------------------------------------------
// The comment editor

// Row 1 reads E: "text": the text's first character stands in this column.
constexpr int COL_EDIT_TEXT = COL_TOP + 4;

void show_no_comment_space() {
    show_at(ROW_MESSAGE_1, COL_PANEL, "No remaining space!");
}

void show_edit_max(int edit_max) {
    show_at(ROW_MESSAGE_1, COL_PANEL, "<Edit>   Max   : %d", edit_max);
}

// The text goes into msg_buf byte by byte: a '%' in a comment is just a character.
static void show_edit_line(int pos) {
    text_cell(ROW_TOP, COL_TOP);
    int n = 0;
    msg_buf[n++] = 'E';
    msg_buf[n++] = ':';
    msg_buf[n++] = ' ';
    msg_buf[n++] = '"';
    for (std::uint16_t i = 1; i <= comment_len; ++i) msg_buf[n++] = static_cast<char>(comment_buf[i]);
    msg_buf[n++] = '"';
    msg_buf[n] = '\0';
    show_msg();
    text_at(ROW_TOP, COL_EDIT_TEXT + pos - 1);
    msg_buf[0] = static_cast<char>(CP_SHADE);
    msg_buf[1] = '\0';
    show_msg();
}

void show_edit_rows(int pos) {
    show_edit_line(pos);
    show_at(ROW_MESSAGE_2, COL_PANEL, "Pos: %2d, Length: %2d", pos, comment_len);
}

static const char* outcome_text(int outcome) {
    switch (outcome) {
    case COMMENT_NONE: return "No comment";
    case COMMENT_DELETED: return "Deleted comment";
    case COMMENT_ADDED: return "Added comment";
    case COMMENT_UPDATED: return "Updated comment";
    default: return "Unchanged comment";
    }
}

// The Pos row goes first.
void show_comment_outcome(int outcome) {
    report_lines lines;
    report_clear(&lines);
    report_add(&lines, ROW_MESSAGE_2, COL_PANEL, "%s", "");
    report_add(&lines, ROW_MESSAGE_1, COL_PANEL, "%s", outcome_text(outcome));
    show_report_lines(&lines);
}

void show_compacting() {
    show_at(ROW_MESSAGE_1, COL_PANEL, "Garbage Collect - wait...");
}

void show_comment_store(int stored) {
    if (stored == COMMENT_STORE_FAILED) show_at(ROW_MESSAGE_3, COL_PANEL, "ERROR: Failed to add comment");
}
