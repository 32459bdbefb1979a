#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_loop.h"
#include "app/engine_command.h"
#include "app/file_commands.h"
#include "app/options.h"
#include "app/settings.h"
#include "app/tree_commands.h"
#include "files/names.h"
#include "files/reader.h"
#include "files/writer.h"
#include "library/line.h"
#include "library/pool.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "screen/board.h"
#include "screen/panel.h"
#include "screen/rows.h"
#include "screen/screen.h"
#include "state/version.h"
#include "undo/history.h"
#include "undo/journal.h"

std::int16_t graph_driver = 0;
std::int16_t graph_mode = 0;

// ---------------------------------------------------------------------------
// Banner

constexpr int BANNER_RULE = 65;
constexpr int BANNER_LINE = 36;

// The banner's description line is kept scrambled: each number is the
// character XORed with a value that depends on its position.
static const std::uint8_t banner_codes[BANNER_LINE] = {
    126, 37, 50, 52, 14, 13, 5, 102, 45, 125, 71, 71, 77, 43, 61, 122, 10, 22,
    91, 105, 97, 121, 73, 91, 83, 47, 115, 50, 0, 22, 13, 107, 103, 73, 78, 69,
};

static int banner_key(int position) {
    return (0x35 + 11 * position) & 0x7F;
}

static void print_rule() {
    for (int i = 0; i < BANNER_RULE; i++) con_printf("-");
}

void show_banner() {
    con_clear();
    print_rule();
    con_printf("\nWelcome to TOVREK\n");
    for (int i = 0; i < BANNER_LINE; i++) con_printf("%c", banner_codes[i] ^ banner_key(i));
    con_printf("\n");
    print_rule();
    con_printf("\n\n");
}

// ---------------------------------------------------------------------------
// Directory listing

constexpr int NAMES_PER_LINE = 8;
static void print_library_name(char* found, int printed) {
    if (printed % NAMES_PER_LINE == 0) con_printf("\n");
    std::size_t len = std::strlen(found);
    if (len >= 4) found[len - 4] = '\0';   // drop ".DAT"
    con_printf("%-9s", found);
}

void list_library_files() {
    build_dir_pattern();
    con_printf("Directory listing of ");
    con_print_shown(dir_pattern);
    con_printf("\n");
    char found[16];
    int printed = 0;
    int more = dos_find_first(dir_pattern, found, sizeof found);
    while (more) {
        print_library_name(found, printed);
        printed++;
        more = dos_find_next(found, sizeof found);
    }
    con_printf("\n\n");
}

// ---------------------------------------------------------------------------
// Graphics start-up

void start_graphics() {
    int code = screen_open(&graph_driver, &graph_mode);
    if (code != 0) {
        con_printf("Graphics error:\n%s\n", screen_error_text(code));
        con_printf("Press any key to halt:");
        con_wait_key();
        // The key is not echoed; the line still ends before the shell's prompt.
        con_printf("\n");
        sys_exit(1);
    }
    screen_set_colours();
}

// ---------------------------------------------------------------------------
// Library loop

// "New file" only once the file is there; otherwise the save's error stays.
static void create_library() {
    add_or_go(CENTRE_POS);
    if (save_library()) show_at(ROW_MESSAGE_2, COL_PANEL, "New file");
}

// A file the load got nothing from, or not all of it, is not replaced by
// the library in memory without a question.
static void load_existing_library() {
    load_library_shown();
    if (last_read.records_read == 0) note_unread_library_file();
    else if (!read_was_whole()) note_partly_read_library_file();
    // A save cut off in the middle of writing the file in place: the copy of
    // the library before it is offered back, and taken, it is what the user
    // chose to save over the torn file without another question.
    if (offer_unfinished_copy()) remember_library_file();
}

static void tell_of_one_recovery_file(const char* path) {
    con_printf("Changes to ");
    con_print_shown(dat_path);
    con_printf(" that could not be saved are in ");
    con_print_shown(path);
    con_printf("\n");
}

// Changes the display took with it were saved beside the library (or in
// the state directory): each such file is named on the terminal, the newest
// first, before the window opens, each time the library is opened.
static void tell_of_recovery_file() {
    char path[4096];
    for (int index = 0; dos_find_recovery(dat_path, index, path, sizeof path); ++index)
        tell_of_one_recovery_file(path);
}

// ---------------------------------------------------------------------------
// The journal of changes not saved

static journal_found found_journal;
static int recover_journal = 0;

static void print_time(std::int64_t when) {
    char text[32];
    journal_time_text(when, text, sizeof text);
    con_printf("%s", text);
}

static int answer_yes(const char* question) {
    char answer[16];
    for (;;) {
        con_printf("%s (Y/N) ", question);
        if (!con_read_line(answer, sizeof answer)) {
            con_printf("\n");
            return 0;
        }
        if (answer[0] == 'y' || answer[0] == 'Y') return 1;
        if (answer[0] == 'n' || answer[0] == 'N') return 0;
    }
}

static void set_journal_aside(const char* why) {
    char where[4096];
    con_printf("The journal ");
    con_print_shown(found_journal.path);
    con_printf(" %s", why);
    if (journal_set_aside(&found_journal, where, sizeof where)) {
        con_printf(" It is kept as ");
        con_print_shown(where);
        con_printf("\n");
    } else {
        con_printf(" It stays where it is, and this session keeps no journal.\n");
    }
}

// Before the window opens: a journal holding changes the file lacks is
// offered; one that does not belong to the file as it is is never applied,
// and is kept under a dated name.
static void ask_about_journal() {
    recover_journal = 0;
    journal_find(dat_path, &found_journal);
    switch (found_journal.state) {
    case JOURNAL_CHANGES: {
        char question[64];
        std::snprintf(question, sizeof question, "Recover %lu change%s?",
                      static_cast<unsigned long>(found_journal.records), found_journal.records == 1 ? "" : "s");
        con_printf("Changes to ");
        con_print_shown(dat_path);
        con_printf(" that were not saved are in its journal, made from ");
        print_time(found_journal.first_time);
        con_printf(" to ");
        print_time(found_journal.last_time);
        con_printf(".\n");
        if (found_journal.torn_bytes != 0)
            con_printf("Its last %llu bytes were a change cut off while it was written, and are dropped.\n",
                       static_cast<unsigned long long>(found_journal.torn_bytes));
        recover_journal = answer_yes(question);
        if (!recover_journal) set_journal_aside("is not applied.");
        break;
    }
    case JOURNAL_OTHER_FILE:
        set_journal_aside("belongs to another file, and is not applied.");
        break;
    case JOURNAL_OTHER_VERSION:
        set_journal_aside("was written for another version of the library file, and is not applied.");
        break;
    case JOURNAL_DAMAGED:
        set_journal_aside("fails its checksums, and is not applied.");
        break;
    case JOURNAL_UNREADABLE:
        set_journal_aside("cannot be read, and is not applied.");
        break;
    case JOURNAL_IN_USE:
        con_printf("Another editor has ");
        con_print_shown(dat_path);
        con_printf(" open: this one keeps no journal of its changes.\n");
        break;
    default: break;
    }
}

static void start_journal() {
    if (found_journal.state == JOURNAL_IN_USE) {
        set_pane_note("No journal: another editor has this library open; changes live in memory until saved");
    } else if (recover_journal) {
        std::uint32_t applied = journal_replay(&found_journal);
        journal_begin(dat_path, &found_journal);
        // Room for the whole text; set_pane_note keeps what the pane holds.
        char note[PANE_NOTE_MAX + sizeof found_journal.error + 1];
        std::snprintf(note, sizeof note, "Recovered %lu change%s from the journal%s%s",
                      static_cast<unsigned long>(applied), applied == 1 ? "" : "s",
                      found_journal.error[0] ? ": " : "", found_journal.error);
        set_pane_note(note);
        line_to_root();
    } else {
        journal_begin(dat_path, nullptr);
    }
    journal_release(&found_journal);
    recover_journal = 0;
}

void open_library() {
    tell_of_recovery_file();
    ask_about_journal();
    start_graphics();
    settings_window_opened();
    screen_clear();
    fresh_library();
    // Taken before the read, so a change made while it runs still shows.
    remember_library_file();
    if (file_exists(dat_path)) {
        load_existing_library();
    } else {
        create_library();
    }
    // The library as loaded is where undo stops; the journal's changes,
    // recovered, are steps after it.
    history_forget();
    start_journal();
    draw_grid();
    show_at(ROW_VERSION, COL_PANEL, "%s", version_line);
}

std::uint16_t library_pass() {
    open_library();
    std::uint16_t again = command_loop();
    settings_window_closing();
    // Saved, given up, or (the display gone) in a recovery file: the
    // journal's changes are all accounted for, and it goes.
    journal_end(0);
    screen_clear();
    screen_close();
    settings_save();
    return again;
}

// The name from the command line answers the first prompt, shown as if
// typed; 0 when there is none (left).
static int take_start_name() {
    if (start_name == nullptr) return 0;
    std::snprintf(file_name, sizeof file_name, "%s", start_name);
    con_line_length = std::strlen(file_name) == std::strlen(start_name) ? std::strlen(file_name) : 0;
    con_print_shown(start_name);
    con_printf("\n");
    start_name = nullptr;
    return 1;
}

// Prompts until a valid name is typed. Returns 0 at end of input, having
// ended the prompt's line so the shell's next prompt starts on its own.
static int enter_file_name() {
    for (;;) {
        con_printf("Enter file name: ");
        if (!take_start_name() && !con_read_line(file_name, sizeof file_name)) {
            con_printf("\n");
            return 0;
        }
        // A NUL would end the text early and hide what follows it.
        int whole = std::strlen(file_name) == con_line_length;
        if (whole && make_file_names(file_name, dat_path, bak_path)) return 1;
        con_printf("*** Invalid file name, try again\n");
    }
}

int tovrek_main() {
    show_banner();
    settings_load();
    std::uint16_t again = 1;
    while (again) {
        list_library_files();
        if (!enter_file_name()) break;
        again = library_pass();
    }
    // The engine, kept from library to library, goes with the program.
    engine_window_close();
    return 0;
}
