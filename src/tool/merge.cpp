// tovrek-lib merge (being built).
#include "tool/tool.h"

const char help_merge[] = "Usage: tovrek-lib merge\n";

int run_merge(int, char**) { return tool_fail("merge", "not built yet"); }
