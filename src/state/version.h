// The version line both programs show: the editor on row 3, the command-line
// tool with --version.
#pragma once

constexpr char version_line[] = "QZ-TOVREK 1997-02-23";
