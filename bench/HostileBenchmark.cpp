/*
 * For each shape, times the scan on all candidate pages, keeps the slowest, holds it to the 50 ms
 * goal and then gives that same page to the Python baseline for comparison.
 */
#include "HostileBenchmark.h"

#include "PythonBaseline.h"
#include "Report.h"
#include "Timing.h"

#include "episodes/EpisodeScan.h"
#include "samples/HostilePages.h"

#include <cstdio>

namespace korvani::bench {

void measureHostile(int baselineTimeout)
{
    constexpr qsizetype kSize = 2 * 1000 * 1000;
    std::printf("\nHostile 2 MB pages: the program's scan (JIT), worst of several shapes per pattern\n");
    for (const test::HostileShape& shape : test::HostileShapes()) {
        // Below any real time, so the first candidate is taken even if it measures 0 ms.
        double worstMs = -1;
        test::HostileCandidate worst;
        for (const test::HostileCandidate& page : test::HostileCandidates(shape, kSize)) {
            // Converted outside the timed closure, so the median covers the scan alone.
            const Utf8Page utf8(QString::fromUtf8(page.page));
            const double ms = medianMs(3, [&] { (void)runScan(shape.scan, utf8); });
            if (ms > worstMs) {
                worstMs = ms;
                worst = page;
            }
        }
        // Scanned once more, untimed, for the row count in the report.
        const qsizetype rows = runScan(shape.scan, worst.page).size();
        std::printf("  %-5s scan: worst %.2f ms on \"%s\" (%.2f MB, %lld rows)\n", shape.name, worstMs, qPrintable(worst.label),
                    worst.page.size() / 1e6, static_cast<long long>(rows));
        goal(QStringLiteral("hostile 2 MB page: %1 scan < 50 ms").arg(QLatin1String(shape.name)), worstMs < 50);
        const BaselineResult py = runBaseline(worst.page, {shape.scan}, 1, baselineTimeout);
        // One scan was asked for, so its time is at index 0; it is read only when the baseline
        // finished.
        if (py.finished)
            std::printf("        Python baseline on the same page: %.2f ms\n", py.scanMs.at(0));
        else
            std::printf("        Python baseline on the same page: %s\n", qPrintable(py.failure));
    }
}

} // namespace korvani::bench
