// How long the program's own work on one load takes: decoding to UTF-8,
// the scans and the rows going into the list. Each step is set against
// the bare library call it is made of and the whole against a plain Python
// scraper doing the same extraction. Also: how long the worst pages we can
// build keep each scan busy.

#include "HostileBenchmark.h"
#include "LoadBenchmark.h"
#include "Report.h"
#include "Timing.h"

#include "common/Hosts.h"
#include "web/PageRequest.h"

#include "DemoContent.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

using namespace korvani;
using namespace korvani::bench;

namespace {

int envInt(const char* name, int fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const int repeats = envInt("KORVANI_BENCH_REPS", 15);
    const int baselineTimeout = envInt("KORVANI_BENCH_BASELINE_TIMEOUT", 60);
    const bool skipHostileBaseline = qEnvironmentVariableIsSet("KORVANI_BENCH_QUICK");

    const demo::Reply album = demo::ServeAddress(demo::kLargeAlbumAddress);
    const QByteArray large(album.body.data(), static_cast<qsizetype>(album.body.size()));
    QByteArray tenMb;
    while (tenMb.size() < 10 * 1000 * 1000)
        tenMb += large;

    // Once per run the decoder asks ICU for its table of pairs.
    const auto first = Clock::now();
    (void)DecodeBytes(QByteArray("\xb0\xa1"), kVideoPageCharset);
    std::printf("First GB2312 decode of the run (builds the pair table): %.2f ms\n", msSince(first));

    EpisodeList view;
    measureLoad("large album", large, repeats, baselineTimeout, view);
    measureLoad("10 MB page", tenMb, std::max(3, repeats / 3), baselineTimeout, view);
    const demo::Reply huge = demo::ServeAddress(demo::kHugeAlbumAddress);
    measureFullList(QByteArray(huge.body.data(), static_cast<qsizetype>(huge.body.size())), repeats, view);
    measureHostile(skipHostileBaseline ? 1 : baselineTimeout);

    return reportGoals() ? 0 : 1;
}
