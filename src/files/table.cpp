// Copying the current line and its sub-tree to a new file; adding a table.
//
// Both commands only gather a file name in buffers of their own (so the open
// library's file_name, dat_path and bak_path stay as they are) and then hand
// over to the writer or the reader.
#include "files/table.h"

#include "files/names.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "platform/lib_file.h"
#include "screen/panel.h"

static char copy_name[NAME_SIZE];
static char copy_dat[NAME_SIZE];
static char copy_bak[NAME_SIZE];

static char table_name[NAME_SIZE];
static char table_dat[NAME_SIZE];
static char table_bak[NAME_SIZE];

// Reads names until one passes the file name rule. Returns 0 when a quit
// request ended the input: the command then ends without touching a file.
static int read_valid_name(char* name, char* dat, char* bak) {
    for (;;) {
        if (!read_line(name, 1, 12)) return 0;
        if (make_file_names(name, dat, bak)) return 1;
        show_at(17, 50, "Invalid file name, try again:");
    }
}

void copy_subtree_command() {
    if (!ask_yes_no("Copy sub-tree to a new file?")) return;
    show_at(17, 50, "Enter file name:");
    if (!read_valid_name(copy_name, copy_dat, copy_bak)) return;
    if (file_exists(copy_dat)) {
        show_at(17, 50, "File %s exists", copy_name);
        text_cell(18, 50);
        return;
    }
    // Created exclusively as well: a file that appears after the check is
    // still never overwritten.
    write_new_library_file(move_count, copy_name, copy_dat);
}

void add_table_command() {
    if (!ask_yes_no("Add table from file?")) return;
    show_at(17, 50, "Enter file name:");
    for (;;) {
        if (!read_valid_name(table_name, table_dat, table_bak)) return;
        if (file_exists(table_dat)) break;
        show_at(17, 50, "File does not exist");
    }
    // Taken before the read, so a change made while it runs still shows.
    lf_identity library_file;
    lf_identity table_file;
    lf_identity_of(dat_path, &library_file);
    lf_identity_of(table_dat, &table_file);
    if (!read_library_file(table_name, table_dat)) return;
    // The library's own file, another writer's save perhaps, is now in the
    // library: saving over it needs no question.
    if (lf_same_file(&library_file, &table_file) && read_was_whole()) note_library_file_merged(&library_file);
}
