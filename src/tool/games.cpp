// tovrek-lib games (being built).
#include "tool/tool.h"

const char help_games[] = "Usage: tovrek-lib games\n";

int run_games(int, char**) { return tool_fail("games", "not built yet"); }
