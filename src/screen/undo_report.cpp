// The undo's and the redo's line on message row 1; the squares in the
// companion's notation (state/geometry.h).
#include "screen/undo_report.h"

#include <cstdio>

#include "screen/rows.h"
#include "state/geometry.h"

static const char* plural(std::uint32_t count) { return count == 1 ? "" : "s"; }

void undo_step_name(const undo_report* r, char* out, int size) {
    unsigned long count = r->count;
    switch (r->kind) {
    case STEP_ADD: {
        char square[4];
        square_name(r->square, square);
        std::snprintf(out, size, "Added move %s", square);
        break;
    }
    case STEP_DELETE: std::snprintf(out, size, "Deleted %lu move%s", count, plural(r->count)); break;
    case STEP_COMMENT:
        std::snprintf(out, size, "%s comment",
                      r->detail == COMMENT_WAS_ADDED     ? "Added"
                      : r->detail == COMMENT_WAS_DELETED ? "Deleted"
                                                         : "Changed");
        break;
    case STEP_MARK: std::snprintf(out, size, "%s mark", r->detail == MARK_WAS_SET ? "Set" : "Cleared"); break;
    case STEP_CLEAR_MARKS: std::snprintf(out, size, "Cleared %lu mark%s", count, plural(r->count)); break;
    case STEP_MERGE: std::snprintf(out, size, "Merged %lu move%s", count, plural(r->count)); break;
    default: std::snprintf(out, size, "Changed library"); break;
    }
}

void undo_report_lines(const undo_report* r, report_lines* lines) {
    if (r->outcome == UNDO_NOTHING) {
        report_add(lines, ROW_MESSAGE_1, COL_PANEL, "Nothing to undo");
        return;
    }
    if (r->outcome == REDO_NOTHING) {
        report_add(lines, ROW_MESSAGE_1, COL_PANEL, "Nothing to redo");
        return;
    }
    char name[64];
    undo_step_name(r, name, sizeof name);
    report_add(lines, ROW_MESSAGE_1, COL_PANEL, "%s: %s", r->outcome == UNDO_DONE ? "Undone" : "Redone", name);
}

void show_undo_report(const undo_report* r) {
    report_lines lines;
    report_clear(&lines);
    undo_report_lines(r, &lines);
    show_report_lines(&lines);
}
