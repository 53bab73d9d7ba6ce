/*
 * Prints the benchmark's lines and gathers its goals in one list: goal() appends to it and
 * reportGoals() prints it in that order, so the report has to come after the last goal.
 */
#include "Report.h"

#include "Timing.h"

#include <cstdio>
#include <vector>

namespace korvani::bench {
namespace {

struct Goal {
    QString what;
    bool met;
};
std::vector<Goal> goals;

} // namespace

void goal(const QString& what, bool met)
{
    goals.push_back({what, met});
}

bool reportGoals()
{
    std::printf("\nGoals\n");
    bool all = true;
    for (const Goal& g : goals) {
        std::printf("  [%s] %s\n", g.met ? "met " : "MISS", qPrintable(g.what));
        all = all && g.met;
    }
    return all;
}

void row(const char* step, double ms, qsizetype bytes, std::optional<double> floorMs)
{
    // A step of 30 ms against a floor of 20 ms ends in x1.50; a floor of zero prints x0.00 instead
    // of dividing.
    if (floorMs) {
        std::printf("  %-28s %9.2f ms %9.1f MB/s   floor %9.2f ms   x%.2f\n", step, ms, mbPerSecond(bytes, ms), *floorMs,
                    *floorMs > 0 ? ms / *floorMs : 0.0);
    } else {
        std::printf("  %-28s %9.2f ms %9.1f MB/s\n", step, ms, mbPerSecond(bytes, ms));
    }
}

} // namespace korvani::bench
