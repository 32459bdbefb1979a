#include "app/command_loop.h"

#include <cstdio>

#include "app/comment_edit.h"
#include "app/engine_command.h"
#include "app/mouse_command.h"
#include "app/tree_commands.h"
#include "state/state.h"
#include "app/file_commands.h"
#include "files/names.h"
#include "comments/store.h"
#include "files/writer.h"
#include "library/line.h"
#include "app/position_command.h"
#include "app/rule_window.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/board.h"
#include "screen/key_help.h"
#include "screen/pane.h"
#include "screen/panel.h"
#include "screen/rows.h"
#include "screen/status.h"
#include "screen/undo_report.h"
#include "undo/history.h"
#include "undo/journal.h"

std::uint16_t restart = 0;

// ---------------------------------------------------------------------------
// Key map

static int plain_key_command(int code) {
    switch (code) {
    case KEY_CTRL_A: return CMD_ADD_TABLE;
    case KEY_SPACE: return CMD_PLACE;
    case 'N': case 'n': return CMD_NEXT_VARIANT;
    case 'B': case 'b': return CMD_BACK;
    case KEY_CTRL_X: return CMD_CLEAR_MARKS;
    case 'F': case 'f': return CMD_FIND_MARK;
    case 'S': case 's': return CMD_SEARCH;
    case 'G': case 'g': return CMD_BACK_TO_MARK;
    case KEY_ENTER: return CMD_TOGGLE_MODE;
    case KEY_CTRL_C: return CMD_COPY_SUBTREE;
    case KEY_CTRL_D: return CMD_DELETE;
    case 'D': case 'd': return CMD_FORWARD;
    case 'E': case 'e': return CMD_EDIT_COMMENT;
    case 'M': case 'm': return CMD_MARK;
    case KEY_CTRL_S: return CMD_SAVE;
    case 'U': case 'u': return CMD_BACK_TO_BRANCH;
    case 'T': case 't': return CMD_SAME_POSITION;
    case 'V': case 'v': return CMD_VCF;
    case 'A': case 'a': return CMD_ENGINE;
    case KEY_CTRL_R: return CMD_RESTART;
    case KEY_CTRL_Z: return CMD_UNDO;
    case KEY_CTRL_Y: return CMD_REDO;
    case KEY_CTRL_Q: return CMD_QUIT;
    case KEY_QUIT_REQUEST: return CMD_QUIT;   // the window closed, or a signal
    default: return 0;
    }
}

// F1..F10 follow each other from SCAN_F1.
constexpr int SCAN_F2 = SCAN_F1 + 1;
constexpr int SCAN_F3 = SCAN_F1 + 2;

static int scan_code_command(int scan) {
    switch (scan) {
    case SCAN_UP: return CMD_UP;
    case SCAN_LEFT: return CMD_LEFT;
    case SCAN_RIGHT: return CMD_RIGHT;
    case SCAN_DOWN: return CMD_DOWN;
    case SCAN_F12: return CMD_SHOW_INDEX;
    case SCAN_F1: return CMD_HELP;
    case SCAN_F2: return CMD_FRAME;
    case SCAN_F3: return CMD_MARKERS;
    case SCAN_F1 + 3: return CMD_RULE;   // F4
    default: return 0;
    }
}

// The mouse is taken only for this read of a command key: dialogues and
// prompts never hear of it.
int read_command() {
    for (;;) {
        int code = mouse_next_key();
        if (code == 0) {
            video_present_before_key();
            kbd_take_mouse(1);
            code = kbd_getch();
            kbd_take_mouse(0);
        }
        if (code == KEY_MOUSE) {
            code = mouse_key(kbd_mouse());
            if (code == 0) continue;   // a press that stands for no key
        }
        if (code == KEY_EXTENDED) video_present_before_key();
        int command = (code == KEY_EXTENDED) ? scan_code_command(kbd_getch()) : plain_key_command(code);
        // A without an engine is no key to the screen: only the pane says
        // how to name one.
        if (command == CMD_ENGINE && !engine_window_named()) {
            engine_window_note_unnamed();
            draw_pane();
            continue;
        }
        if (command != 0) return command;
    }
}

// ---------------------------------------------------------------------------
// Commands of the loop itself

static std::uint16_t step_back(std::uint16_t value) {
    return value <= 1 ? BOARD_LINES : static_cast<std::uint16_t>(value - 1);
}

static std::uint16_t step_on(std::uint16_t value) {
    return value >= BOARD_LINES ? 1 : static_cast<std::uint16_t>(value + 1);
}

static void toggle_mode() {
    if (update_mode == 0) {
        update_mode = 1;
        show_at(ROW_MESSAGE_1, COL_PANEL, "Update Mode");
    } else {
        update_mode = 0;
        show_at(ROW_MESSAGE_1, COL_PANEL, "Display Mode");
    }
}

static void toggle_show_index() {
    show_index = show_index ? 0 : 1;
}

// Both stand outside the screen's rows: the frame is seen or not, and the
// markers' kind is said in the pane.
static void toggle_frame() {
    pane_show(!pane_shown());
}

static void cycle_markers() {
    static const char* const kinds[MARKER_KINDS] = {"Markers: none", "Markers: the last move", "Markers: move numbers"};
    board_markers = (board_markers + 1) % MARKER_KINDS;
    set_pane_note(kinds[board_markers]);
}

// The display went away with changes unsaved: "Save data?" cannot be
// answered, so the library goes to a recovery file beside it, NAME.DAT
// itself untouched, or where the folder refuses it (read-only, full) to the
// user's state directory, and the terminal says where (the next start-up of
// the library says so again).
// Names of one place in turn: another editor of the library that lost its
// display in the same second may have taken the first one meanwhile.
static int save_recovery_in(int in_state, char* path, std::size_t size) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!dos_recovery_name(dat_path, in_state, path, size)) return 0;
        if (write_new_library_file(1, path)) return 1;
        if (!dos_name_taken(path)) return 0;
    }
    return 0;
}

static void save_to_recovery_file() {
    char path[4096];
    if (!save_recovery_in(0, path, sizeof path) && !save_recovery_in(1, path, sizeof path)) {
        con_printf("The display is gone; the changes to ");
        con_print_shown(dat_path);
        con_printf(" could not be saved; they stay in its journal.\n");
        journal_keep();
        return;
    }
    con_printf("The display is gone; the changes to ");
    con_print_shown(dat_path);
    con_printf(" are saved in ");
    con_print_shown(path);
    con_printf("\n");
}

// Offers to save a changed library. Returns 1 when the library is left: not
// when the user wanted it saved and the save failed, whose error then stays
// on the message rows.
static int leave_library(std::uint16_t again) {
    // A quit request, if it brought us here, is answered now.
    kbd_clear_quit_request();
    if (modified && !video_lost() && ask_yes_no_before_leaving("Save data?") && !save_library()) return 0;
    if (modified && video_lost()) save_to_recovery_file();
    // The changes were saved, given up or put in a recovery file.
    journal_end(0);
    // Without a display there is nothing to come back to.
    restart = video_lost() ? 0 : again;
    return 1;
}

void not_in_update_mode() {
    show_at(ROW_MESSAGE_1, COL_PANEL, "Not in Update Mode");
}

// The commands that change the library are refused in Display Mode.
static void in_update_mode(void (*command)()) {
    if (update_mode) command();
    else not_in_update_mode();
}

static void clear_rows_before_command();
static void refresh_panel();

// Undo and redo change the library, so like the other commands that do they
// run in Update Mode only: Display Mode never changes what is shown.
static void undo_command() {
    undo_report report = history_undo();
    journal_undo_redo(&report);
    show_undo_report(&report);
}

static void redo_command() {
    undo_report report = history_redo();
    journal_undo_redo(&report);
    show_undo_report(&report);
}

// A save the user asked for: the journal begins afresh on the file.
static void save_command() {
    if (save_library()) journal_saved();
}

// What kind of step the command that ran makes, when it changes anything.
static int step_kind = STEP_NONE;

static int step_kind_of(int command) {
    switch (command) {
    case CMD_ADD_TABLE: return STEP_MERGE;
    case CMD_PLACE: return STEP_ADD;
    case CMD_ENGINE_ADD: return STEP_ADD;
    case CMD_CLEAR_MARKS: return STEP_CLEAR_MARKS;
    case CMD_DELETE: return STEP_DELETE;
    case CMD_EDIT_COMMENT: return STEP_COMMENT;
    case CMD_MARK: return STEP_MARK;
    default: return STEP_NONE;
    }
}

// The keys over the panel until the next command key, which then runs as
// it would have; F1 again only takes the help away.
static int key_help() {
    show_key_help();
    int next = read_command();
    hide_key_help();
    clear_rows_before_command();
    return next == CMD_HELP ? 0 : run_command(next);
}

// In Update Mode a VCF found is added by Enter; any other key runs as it
// would have.
static int vcf_then_add() {
    int found = vcf_window_command();
    // The key that stopped the search only stops it, so that its answer
    // stays in the pane; a closed window still leaves.
    if (vcf_stopped_by_key()) {
        int next = read_command();
        return next == CMD_QUIT ? run_command(next) : 0;
    }
    if (!found || !update_mode) return 0;
    refresh_panel();
    int next = read_command();
    clear_rows_before_command();
    if (next != CMD_TOGGLE_MODE) return run_command(next);
    vcf_add_line();
    return 0;
}

// ---------------------------------------------------------------------------
// Dispatch

int run_command(int command) {
    if (step_kind_of(command) != STEP_NONE) step_kind = step_kind_of(command);
    switch (command) {
    case CMD_ADD_TABLE: in_update_mode(add_table_command); break;
    case CMD_PLACE: play_command(); break;
    case CMD_UP: cursor_y = step_back(cursor_y); break;
    case CMD_LEFT: cursor_x = step_back(cursor_x); break;
    case CMD_RIGHT: cursor_x = step_on(cursor_x); break;
    case CMD_DOWN: cursor_y = step_on(cursor_y); break;
    case CMD_NEXT_VARIANT: next_variant(); break;
    case CMD_BACK: back_one(); break;
    case CMD_CLEAR_MARKS: in_update_mode(clear_marks_command); break;
    case CMD_FIND_MARK: find_mark_command(); break;
    case CMD_SEARCH: search_command(); break;
    case CMD_BACK_TO_MARK: back_to_mark(); break;
    case CMD_TOGGLE_MODE: toggle_mode(); break;
    case CMD_COPY_SUBTREE: copy_subtree_command(); break;
    case CMD_DELETE: in_update_mode(delete_command); break;
    case CMD_FORWARD: follow_forced(); break;
    case CMD_EDIT_COMMENT: in_update_mode(edit_comment_command); break;
    case CMD_MARK: in_update_mode(mark_command); break;
    case CMD_SAVE: save_command(); break;
    case CMD_BACK_TO_BRANCH: back_to_branch(); break;
    case CMD_RESTART: return leave_library(1);
    case CMD_QUIT: return leave_library(0);
    case CMD_SHOW_INDEX: toggle_show_index(); break;
    case CMD_SAME_POSITION: same_position_command(); break;
    case CMD_HELP: return key_help();
    case CMD_FRAME: toggle_frame(); break;
    case CMD_MARKERS: cycle_markers(); break;
    case CMD_RULE: rule_cycle_command(); break;
    case CMD_VCF: return vcf_then_add();
    case CMD_UNDO: in_update_mode(undo_command); break;
    case CMD_REDO: in_update_mode(redo_command); break;
    case CMD_ENGINE: return engine_window_command() ? run_command(CMD_QUIT) : 0;
    case CMD_ENGINE_ADD: in_update_mode(engine_add_command); break;
    default: break;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The loop

static void refresh_panel() {
    draw_board();
    recount_info_free();
    show_status_rows();
    draw_pane();
}

static void show_time_of_day() {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    sys_time_of_day(&hours, &minutes, &seconds);
    std::snprintf(msg_buf, sizeof msg_buf, "Time: %2d:%02d:%02d", hours, minutes, seconds);
    show_msg();
}

// The message rows are cleared first, so the time lands on an empty row 18.
static void clear_rows_before_command() {
    text_cell(ROW_MESSAGE_1, COL_PANEL);
    text_cell(ROW_MESSAGE_2, COL_PANEL);
    show_time_of_day();
    text_cell(ROW_MESSAGE_3, COL_PANEL);
    text_cell(ROW_COUNT_1, COL_PANEL);
    text_cell(ROW_COUNT_2, COL_PANEL);
}

void command_loop_start() {
    restart = 0;
    rule_for_library();
    follow_forced();
}

// One key's changes make one step of the history, and one record of the
// journal, on the disk before the next frame shows the result.
int run_command_kept(int command) {
    step_kind = STEP_NONE;
    history_begin();
    int left = run_command(command);
    int kept = history_end(step_kind);
    // A change the history could not keep goes to the journal as the whole
    // library.
    if (kept != 0) journal_step(kept == 1 ? step_kind : STEP_NONE);
    history_note_saved();
    return left;
}

int command_step() {
    refresh_panel();
    int command = read_command();
    clear_rows_before_command();
    set_pane_note(nullptr);
    if (engine_enter_adds(command == CMD_TOGGLE_MODE)) command = CMD_ENGINE_ADD;
    std::uint16_t moves_before = move_count;
    int left = run_command_kept(command);
    // A move added to the line is judged under the rule the user chose.
    if (!left && move_count == moves_before + 1) announce_last_move();
    return left;
}

std::uint16_t command_loop() {
    command_loop_start();
    while (!command_step()) {
    }
    return restart;
}
