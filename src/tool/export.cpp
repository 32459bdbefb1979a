// tovrek-lib export (being built).
#include "tool/tool.h"

const char help_export[] = "Usage: tovrek-lib export\n";

int run_export(int, char**) { return tool_fail("export", "not built yet"); }
