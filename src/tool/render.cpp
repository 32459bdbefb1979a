// tovrek-lib render (being built).
#include "tool/tool.h"

const char help_render[] = "Usage: tovrek-lib render\n";

int run_render(int, char**) { return tool_fail("render", "not built yet"); }
