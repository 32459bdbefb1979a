// Key T's report on the message rows: the place and the count on row 1, the
// symmetry's name under it.
#include "screen/position_report.h"

#include "state/geometry.h"
#include "screen/rows.h"

void position_report_lines(const same_position_report* report, report_lines* lines) {
    report_clear(lines);
    switch (report->outcome) {
    case SAME_NOT_INDEXED: report_add(lines, ROW_MESSAGE_1, COL_PANEL, "NO SPACE: Positions not indexed"); break;
    case SAME_NONE: report_add(lines, ROW_MESSAGE_1, COL_PANEL, "No other line"); break;
    case SAME_FOUND:
        report_add(lines, ROW_MESSAGE_1, COL_PANEL, "Same position %d of %d", static_cast<int>(report->place),
                   static_cast<int>(report->count));
        report_add(lines, ROW_MESSAGE_2, COL_PANEL, "%s", symmetry_name(report->symmetry));
        break;
    case SAME_NOTHING: break;
    }
}
