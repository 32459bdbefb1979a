// Key T: the position index moves the line (library/positions.cpp), and its
// report goes to the message rows (screen/position_report.cpp).
#include "app/position_command.h"

#include "library/positions.h"
#include "screen/position_report.h"
#include "screen/report_lines.h"

void same_position_command() {
    same_position_report report = go_to_same_position();
    report_lines lines;
    position_report_lines(&report, &lines);
    show_report_lines(&lines);
}
