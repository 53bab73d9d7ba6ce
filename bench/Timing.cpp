/*
 * Times work on the steady clock, which changes of the system time do not move, and reduces
 * repeated runs to one median.
 */
#include "Timing.h"

#include <algorithm>
#include <vector>

namespace korvani::bench {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double medianMs(int repeats, const std::function<void()>& work, const std::function<void()>& prepare)
{
    std::vector<double> times;
    for (int i = 0; i <= repeats; ++i) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        work();
        const double ms = msSince(start);
        if (i > 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    // With repeats at 15 the loop makes 16 passes, drops the first and takes times[7]; an even
    // count takes the upper of the two middle values. repeats must be at least 1.
    return times[times.size() / 2];
}

double mbPerSecond(qsizetype bytes, double ms)
{
    return ms <= 0 ? 0 : (static_cast<double>(bytes) / 1e6) / (ms / 1000.0);
}

} // namespace korvani::bench
