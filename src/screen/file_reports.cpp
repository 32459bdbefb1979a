// The reports of the reader and the writer on the panel's message and count
// rows, and as the plain lines the command-line tool prints.
#include "screen/file_reports.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "files/reader.h"
#include "files/writer.h"
#include "screen/panel.h"
#include "screen/rows.h"

// Columns 50 to 80 of a message row.
constexpr std::size_t MESSAGE_COLUMNS = 31;

const char* damage_text(std::uint16_t code) {
    switch (code) {
    case DAMAGE_CUT_OFF: return "cut off";
    case DAMAGE_LONG_COMMENT: return "comment too long";
    case DAMAGE_BAD_COMMENT: return "bad comment";
    case DAMAGE_BAD_SQUARE: return "bad square";
    case DAMAGE_TOO_DEEP: return "line too deep";
    case DAMAGE_BRANCHES: return "too many branches";
    case DAMAGE_TOO_BIG: return "too big";
    case DAMAGE_READ_ERROR: return "read error";
    case DAMAGE_BESIDE_ROOT: return "beside first move";
    case DAMAGE_UNFINISHED: return "save not finished";
    case DAMAGE_SQUARE_TWICE: return "square twice";
    default: return "unknown";
    }
}

void stamp_text(std::uint16_t date, std::uint16_t time, char out[20]) {
    std::snprintf(out, 20, "%d-%02d-%02d %02d:%02d:%02d", (date >> 9) + 1980, (date >> 5) & 0x0F, date & 0x1F,
                  time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
}

// ---------------------------------------------------------------------------
// A read

static void add_result(const read_report* r, int fit, report_lines* lines) {
    if (r->added == r->records_read) {
        report_add(lines, ROW_MESSAGE_2, COL_PANEL, "Read %" PRIu32 " moves", r->records_read);
        return;
    }
    // Counts of eight digits may leave the row no room for the last word.
    char counts[40];
    std::snprintf(counts, sizeof counts, "Added %" PRIu32 " of %" PRIu32, r->added, r->records_read);
    int room = !fit || std::strlen(counts) + 6 <= MESSAGE_COLUMNS;
    report_add(lines, ROW_MESSAGE_2, COL_PANEL, room ? "%s moves" : "%s", counts);
}

static void add_counts(const read_report* r, report_lines* lines) {
    if (r->skipped_moves != 0 || r->skipped_comments != 0) {
        if (r->skipped_moves != 0)
            report_add(lines, ROW_COUNT_1, COL_PANEL, "NO SPACE: Skipped %" PRIu32 " moves", r->skipped_moves);
        if (r->skipped_comments != 0)
            report_add(lines, ROW_COUNT_2, COL_PANEL, "NO SPACE: Skipped %" PRIu32 " comments", r->skipped_comments);
    } else {
        report_add(lines, ROW_COUNT_1, COL_PANEL, "No of comments : %" PRIu32, r->comments_stored);
        report_add(lines, ROW_COUNT_2, COL_PANEL, "No of marks    : %" PRIu32, r->marks_added);
    }
}

// In place of the file's name; with records skipped, how many, whatever the
// damage was (the line has room for one of the two).
static void add_damage(const read_report* r, report_lines* lines) {
    if (r->skipped_damaged != 0)
        report_add(lines, ROW_MESSAGE_1, COL_PANEL, "DAMAGED: Skipped %" PRIu32 " moves", r->skipped_damaged);
    else if (r->read_damage != 0)
        report_add(lines, ROW_MESSAGE_1, COL_PANEL, "DAMAGED FILE: %s", damage_text(r->read_damage));
}

void read_report_lines(const read_report* r, int fit, report_lines* lines) {
    report_clear(lines);
    if (!r->opened) {
        report_add(lines, ROW_MESSAGE_2, COL_PANEL, "ERROR: Failed to open file");
        return;
    }
    add_result(r, fit, lines);
    char stamp[20];
    stamp_text(r->date, r->time, stamp);
    report_add(lines, ROW_MESSAGE_3, COL_PANEL, "%s", stamp);
    add_counts(r, lines);
    add_damage(r, lines);
}

// ---------------------------------------------------------------------------
// A write

// Cuts reason to the row without breaking a word: "<step> failed: <what>"
// loses its step first, then the words that do not fit.
static void fit_reason(const char* reason, char* out) {
    const char* colon = std::strstr(reason, ": ");
    if (std::strlen(reason) > MESSAGE_COLUMNS && colon != nullptr) reason = colon + 2;
    std::size_t length = std::strlen(reason);
    if (length > MESSAGE_COLUMNS) {
        length = MESSAGE_COLUMNS;
        while (length > 0 && reason[length] != ' ') length--;
        if (length == 0) length = MESSAGE_COLUMNS;
    }
    std::memcpy(out, reason, length);
    out[length] = '\0';
}

void write_report_lines(const write_report* w, report_lines* lines) {
    report_clear(lines);
    if (w->result == WRITE_DONE) {
        report_add(lines, ROW_MESSAGE_2, COL_PANEL, "Saved %lu moves", static_cast<unsigned long>(w->records));
        return;
    }
    report_add(lines, ROW_MESSAGE_2, COL_PANEL, "%s",
               w->result == WRITE_OPEN_FAILED ? "ERROR: Failed to open file" : "ERROR: Failed to write file");
    if (w->error[0] == '\0') return;
    char fitted[MESSAGE_COLUMNS + 1];
    fit_reason(w->error, fitted);
    report_add(lines, ROW_MESSAGE_3, COL_PANEL, "%s", fitted);
}

const char* save_question_text(int question) {
    switch (question) {
    case SAVE_ASKS_CHANGED: return "Changed on disk! Overwrite?";
    case SAVE_ASKS_UNREADABLE: return "Unreadable file! Overwrite?";
    case SAVE_ASKS_PARTLY_READ: return "Not read whole! Overwrite?";
    default: return "";
    }
}

// ---------------------------------------------------------------------------
// On the panel

void show_file_at_work(const char* name) {
    show_at(ROW_MESSAGE_1, COL_PANEL, "%s", name);
}

void show_read_report(const read_report* report) {
    report_lines lines;
    read_report_lines(report, 1, &lines);
    show_report_lines(&lines);
}

void show_write_report(const write_report* report) {
    report_lines lines;
    write_report_lines(report, &lines);
    show_report_lines(&lines);
    if (report->backup_deleted[0] != '\0') show_at(ROW_TOP, COL_TOP, "Deleting file: %s", report->backup_deleted);
}

void clear_read_rows() {
    static const int rows[] = {ROW_COUNT_1, ROW_COUNT_2, ROW_MESSAGE_1, ROW_MESSAGE_2, ROW_MESSAGE_3};
    for (int row : rows) text_cell(row, COL_PANEL);
}
