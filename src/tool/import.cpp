// tovrek-lib import (being built).
#include "tool/tool.h"

const char help_import[] = "Usage: tovrek-lib import\n";

int run_import(int, char**) { return tool_fail("import", "not built yet"); }
