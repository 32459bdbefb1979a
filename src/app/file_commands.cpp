// The commands on library files: the questions and the name prompts are
// asked here, the file code is called with the answers, and the panel shows
// the reports it returns.
#include "app/file_commands.h"

#include <cstdio>

#include "app/tree_commands.h"

#include "state/state.h"
#include "files/names.h"
#include "files/reader.h"
#include "files/table.h"
#include "files/writer.h"
#include "screen/file_reports.h"
#include "screen/panel.h"
#include "screen/rows.h"

int read_library_file_shown(const char* name, const char* path) {
    show_file_at_work(name);
    int opened = read_library_file(path);
    show_read_report(&last_read);
    return opened;
}

void load_library_shown() {
    show_file_at_work(file_name);
    load_library();
    show_read_report(&last_read);
}

int offer_unfinished_copy() {
    if (last_read.read_damage != DAMAGE_UNFINISHED || last_read.unfinished_copy[0] == '\0') return 0;
    if (!ask_yes_no("Save not finished! Load old?")) return 0;
    static char copy[sizeof last_read.unfinished_copy];
    std::snprintf(copy, sizeof copy, "%s", last_read.unfinished_copy);
    fresh_library();
    clear_read_rows();
    if (!read_library_file_shown(file_name, copy) || the_index == 0) {
        load_library_shown();
        return 0;
    }
    // The old library is what the file is to hold again.
    modified = 1;
    return 1;
}

int save_library() {
    int question = save_question();
    if (question != SAVE_ASKS_NOTHING && !ask_yes_no(save_question_text(question))) return 0;
    show_file_at_work(file_name);
    int saved = save_library_file();
    show_write_report(&last_write);
    return saved;
}

static int write_shown(int (*write)(std::uint16_t, const char*), std::uint16_t n, const char* name,
                       const char* path) {
    show_file_at_work(name);
    int written = write(n, path);
    show_write_report(&last_write);
    return written;
}

int write_library_file_shown(std::uint16_t n, const char* name, const char* path) {
    return write_shown(write_library_file, n, name, path);
}

int write_new_library_file_shown(std::uint16_t n, const char* name, const char* path) {
    return write_shown(write_new_library_file, n, name, path);
}

// ---------------------------------------------------------------------------
// Copy and add table

static char copy_name[NAME_SIZE];
static char copy_dat[NAME_SIZE];
static char copy_bak[NAME_SIZE];

static char table_name[NAME_SIZE];
static char table_dat[NAME_SIZE];
static char table_bak[NAME_SIZE];

// Reads names until one passes the file name rule. Returns 0 when a quit
// request or Esc ended the input: the command then ends without touching a
// file, and Esc says so.
static int read_valid_name(char* name, char* dat, char* bak) {
    for (;;) {
        int typed = read_line(name, 1, 12, 1);
        if (typed == LINE_CANCELLED) {
            show_at(ROW_MESSAGE_1, COL_PANEL, "Cancelled");
            text_cell(ROW_MESSAGE_2, COL_PANEL);
        }
        if (typed != LINE_TYPED) return 0;
        if (make_file_names(name, dat, bak)) return 1;
        show_at(ROW_MESSAGE_1, COL_PANEL, "Invalid file name, try again:");
    }
}

void copy_subtree_command() {
    if (!ask_yes_no("Copy sub-tree to a new file?")) return;
    show_at(ROW_MESSAGE_1, COL_PANEL, "Enter file name:");
    if (!read_valid_name(copy_name, copy_dat, copy_bak)) return;
    if (file_exists(copy_dat)) {
        show_at(ROW_MESSAGE_1, COL_PANEL, "File %s exists", copy_name);
        text_cell(ROW_MESSAGE_2, COL_PANEL);
        return;
    }
    // Created exclusively as well: a file that appears after the check is
    // still never overwritten.
    write_new_library_file_shown(move_count, copy_name, copy_dat);
}

// What the report rows have no room for: the comments and marks the table
// had for moves the library holds, which the library's own kept out.
static void note_not_taken() {
    std::uint32_t comments = last_read.comments_not_taken;
    std::uint32_t marks = last_read.marks_not_taken;
    if (comments == 0 && marks == 0) return;
    char text[PANE_NOTE_MAX + 1];
    if (marks == 0)
        std::snprintf(text, sizeof text, "Comments not taken: %lu", static_cast<unsigned long>(comments));
    else
        std::snprintf(text, sizeof text, "Comments not taken: %lu, marks not taken: %lu",
                      static_cast<unsigned long>(comments), static_cast<unsigned long>(marks));
    set_pane_note(text);
}

void add_table_command() {
    if (!ask_yes_no("Add table from file?")) return;
    show_at(ROW_MESSAGE_1, COL_PANEL, "Enter file name:");
    for (;;) {
        if (!read_valid_name(table_name, table_dat, table_bak)) return;
        if (file_exists(table_dat)) break;
        show_at(ROW_MESSAGE_1, COL_PANEL, "File does not exist");
    }
    show_file_at_work(table_name);
    add_table_from(table_dat);
    show_read_report(&last_read);
    note_not_taken();
}
