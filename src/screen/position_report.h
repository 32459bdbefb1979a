// What key T found, as the lines of the panel: its place among the lines on
// the position and how the line it went to stands to the one left, "No
// other line", or that the index had no memory.
#pragma once

#include "library/positions.h"
#include "screen/report_lines.h"

// The report's lines into lines (cleared first); none when there was nothing
// to tell.
void position_report_lines(const same_position_report* report, report_lines* lines);
