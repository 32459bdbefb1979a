// Adding a table: another library file merged into the open library.
#pragma once

// The table file path merged into the open library; last_read tells what
// came of it. 1 when it was opened. The library's own file, merged whole,
// needs no question at the next save.
int add_table_from(const char* path);
