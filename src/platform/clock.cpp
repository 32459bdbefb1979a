// The host's time of day, for the window program and the command-line tool
// (the tests' backend has a fixed clock of its own).
#include "platform/host.h"

#include <ctime>

void sys_time_of_day(int* hours, int* minutes, int* seconds) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *hours = local.tm_hour;
    *minutes = local.tm_min;
    *seconds = local.tm_sec;
}
