// The open library as its file would hold it, written through the writer
// to memory; the line is left as it is.
#pragma once
#include <string>

std::string library_export();

// The table TAB.DAT in the current directory: beside the moves 120 -> 121,
// new ones with comments and a mark, under the root and under 121:
//   120 -> 104 (mark, "tab") -> 105
//       -> 121 -> 122 ("deep")
void write_test_table();
