// The help over the panel: one key or pair of keys a row, within the
// panel's 31 columns, from row 2 to the last message row. Row 1 is the
// comment's and stays as it is.
#include "screen/key_help.h"

#include "state/state.h"
#include "state/version.h"
#include "screen/panel.h"
#include "screen/rows.h"

static const char* const help_rows[] = {
    "KEYS (the next key goes on)",
    "Arrows  move the cursor",
    "Space   play the reply; add it",
    "        in Update Mode",
    "D forced line   N next reply",
    "B back   U back to a branch",
    "G back to mark  F find mark",
    "T the same position, next line",
    "S search comments  A engine",
    "Enter   Display / Update Mode",
    "E comment       M mark",
    "^X clear marks  ^D delete",
    "^A add a table  ^C copy line",
    "^S save   ^R another library",
    "^Q quit   F12 debug rows",
    "E M ^X ^D ^A: Update Mode only",
    "F1 this help",
};

constexpr int FIRST_HELP_ROW = ROW_TOP + 1;
constexpr int HELP_ROWS = static_cast<int>(sizeof help_rows / sizeof help_rows[0]);
static_assert(FIRST_HELP_ROW + HELP_ROWS - 1 <= ROW_MESSAGE_3, "the help fits above the last message row");

void show_key_help() {
    for (int row = FIRST_HELP_ROW; row <= ROW_MESSAGE_3; ++row) {
        int k = row - FIRST_HELP_ROW;
        if (k < HELP_ROWS) show_at(row, COL_PANEL, "%s", help_rows[k]);
        else text_cell(row, COL_PANEL);
    }
}

void hide_key_help() {
    for (int row = FIRST_HELP_ROW; row <= ROW_MESSAGE_3; ++row) text_cell(row, COL_PANEL);
    show_at(ROW_VERSION, COL_PANEL, "%s", version_line);
    // The Var row is written again only for a new node; it was covered.
    var_node = 0;
}
