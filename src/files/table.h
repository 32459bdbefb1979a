// Copying the current line and its sub-tree to a new file; adding a table.
#pragma once

void copy_subtree_command();
void add_table_command();
