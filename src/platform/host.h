// What the program asks of its host beside the screen and the files: the
// time of day and the end of the program. The clock is clock.cpp's for the
// window program and the command-line tool, the tests' backend has a fixed
// one; each display backend ends the program in its own way (the window is
// closed first, the tests' backend throws).
#pragma once

// Local time of day.
void sys_time_of_day(int* hours, int* minutes, int* seconds);

// Ends the program with a status.
[[noreturn]] void sys_exit(int status);
