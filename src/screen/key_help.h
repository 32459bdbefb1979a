// The keys and what they do, over the text panel while the user asks for it
// (F1), and the panel given back after.
#pragma once

void show_key_help();
// Clears what the help covered and puts back the panel's fixed rows; the
// status rows are written afresh by the next pass of the command loop.
void hide_key_help();
