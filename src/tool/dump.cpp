// tovrek-lib dump (being built).
#include "tool/tool.h"

const char help_dump[] = "Usage: tovrek-lib dump\n";

int run_dump(int, char**) { return tool_fail("dump", "not built yet"); }
