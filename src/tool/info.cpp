// tovrek-lib info (being built).
#include "tool/tool.h"

const char help_info[] = "Usage: tovrek-lib info\n";

int run_info(int, char**) { return tool_fail("info", "not built yet"); }
