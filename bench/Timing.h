#pragma once
// Timing a step: medians of repeated runs.

#include <QtGlobal>

#include <chrono>
#include <functional>

namespace korvani::bench {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start);
// Median of `repeats` timed runs after one untimed warm-up; `prepare` runs
// before each, outside the clock.
double medianMs(int repeats, const std::function<void()>& work, const std::function<void()>& prepare = {});
double mbPerSecond(qsizetype bytes, double ms);

} // namespace korvani::bench
