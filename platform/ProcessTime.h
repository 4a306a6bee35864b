#pragma once
// Processor time of the whole process, every thread's, in seconds: what drawing costs whatever
// else the machine runs (a frame's bands draw on other threads than the one that waits).

#include <ctime>

namespace marlix {

inline double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace marlix
