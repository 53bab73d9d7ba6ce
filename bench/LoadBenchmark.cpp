/*
 * Measures the way from a fetched page to rows painted in a real list widget, step by step and as
 * a whole. measureLoad() compares each step with its floor from Floors.h and the total with the
 * Python baseline. measureFullList() takes one huge album through listing, watched marks,
 * filtering and release, and reads the heap on the way. Both drive the same EpisodeList, and both
 * empty it again before they finish, so that one measurement does not start with the rows of
 * another.
 */
#include "LoadBenchmark.h"

#include "Floors.h"
#include "PythonBaseline.h"
#include "Report.h"
#include "Timing.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "history/History.h"
#include "web/PageRequest.h"

#include "DemoContent.h"

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace korvani::bench {

// The list is a child of the window, and both models are children of the list, so they all go with
// the window. The view sees only the filter model, while rows are put into the model beneath it.
EpisodeList::EpisodeList()
{
    window.resize(153, 400);
    list = new EpisodeListView(&window);
    model = new EpisodeListModel(list);
    shown = new EpisodeFilterModel(model, list);
    list->setModel(shown);
    list->resize(153, 400);
    window.show();
    // Handles the events of showing the window now, so that they do not fall into the first timed
    // run.
    QApplication::processEvents();
}

void EpisodeList::show(EpisodeRows rows)
{
    model->setRows(std::move(rows));
    // repaint() paints before it returns, where update() would only queue the work; a timing
    // around show() therefore includes the paint.
    list->repaint();
}

void EpisodeList::clear()
{
    // No paint is forced here, unlike in show(), so timings of clear() cover little more than the
    // model's reset.
    model->clear();
}

void measureLoad(const char* name, const QByteArray& gbk, int repeats, int baselineTimeout, EpisodeList& view)
{
    const QString address = QString::fromUtf8(demo::kLargeAlbumAddress.data(), static_cast<qsizetype>(demo::kLargeAlbumAddress.size()));
    const Utf8Page page = Utf8Page::decoded(gbk, kVideoPageCharset);
    const QByteArray& utf8 = page.bytes();
    // Scanned once in advance, so that the runs that only fill the list pay for neither decoding
    // nor scanning.
    const EpisodeRows rows = scanPage(address, page);
    const qsizetype size = gbk.size();
    std::printf("\n%s: %.2f MB as fetched (GBK), %.2f MB as UTF-8, %lld rows, %d runs each, medians\n", name, size / 1e6,
                utf8.size() / 1e6, static_cast<long long>(rows.size()), repeats);

    const double decodeMs = medianMs(repeats, [&] { (void)DecodeBytes(gbk, kVideoPageCharset); });
    const double decodeFloor = icuFloorMs(gbk, repeats);
    const double toUtf8Ms = medianMs(repeats, [&] { (void)Utf8Page::decoded(gbk, kVideoPageCharset); });
    const double titleMs = medianMs(repeats, [&] { (void)runScan(Scan::Title, page); });
    const double kwMs = medianMs(repeats, [&] { (void)runScan(Scan::Kw, page); });
    // Built outside the timed closures, so compiling the patterns does not count towards the
    // floors.
    const BareScan bareTitle(Scan::Title), bareKw(Scan::Kw);
    // count() gives the cost of matching alone; rows() below also makes the strings, and its times
    // are the floors the scans are judged by.
    const double titleLoop = medianMs(repeats, [&] { (void)bareTitle.count(utf8, false); });
    const double kwLoop = medianMs(repeats, [&] { (void)bareKw.count(utf8, false); });
    const double titleFloor = medianMs(repeats, [&] { (void)bareTitle.rows(utf8); });
    const double kwFloor = medianMs(repeats, [&] { (void)bareKw.rows(utf8); });
    const double checkedLoop = medianMs(repeats, [&] { (void)bareKw.count(utf8, true); });
    const double ownMs = medianMs(repeats, [&] { (void)scanPage(address, Utf8Page::decoded(gbk, kVideoPageCharset)); });
    // The last closure prepares each run: the list has to be full before it can be emptied, and
    // empty before it is filled.
    const double clearMs = medianMs(repeats, [&] { view.clear(); }, [&] { view.show(rows); });
    const double fillMs = medianMs(repeats, [&] { view.show(rows); }, [&] { view.clear(); });
    const double wholeMs = medianMs(
        repeats, [&] { view.show(scanPage(address, Utf8Page::decoded(gbk, kVideoPageCharset))); },
        [&] { view.clear(); });
    view.clear();

    row("decode GB2312 (DecodeBytes)", decodeMs, size, decodeFloor);
    row("decode GB2312 to UTF-8", toUtf8Ms, size, decodeFloor);
    row("title scan (runScan)", titleMs, size, titleFloor);
    row("kw scan (runScan)", kwMs, size, kwFloor);
    std::printf("  %-28s title %.2f ms, kw %.2f ms; with PCRE2's UTF-8 check of the page: %.2f ms\n",
                "  bare pcre2_match loops:", titleLoop, kwLoop, checkedLoop);
    std::printf("  %-28s (the scans' floors are those loops plus each match's groups as QStrings;\n", "");
    std::printf("  %-28s  the scans keep spans and build no string)\n", "");
    row("own work: decode -> rows", ownMs, size, std::nullopt);
    // Uses the decoding to UTF-8, since that is the form the scans read. A sum close to the "own
    // work" row shows that no step was left out.
    std::printf("  %-28s %9.2f ms   (sum of the steps above)\n", "sum of steps", toUtf8Ms + titleMs + kwMs);
    std::printf("  %-28s %9.2f ms   (%lld rows)\n", "rows into the list", fillMs, static_cast<long long>(rows.size()));
    std::printf("  %-28s %9.2f ms   (before each load, not counted below)\n", "emptying the list", clearMs);
    row("whole: decode -> rows in list", wholeMs, size, std::nullopt);

    // Half the runs, rounded down, but at least one: 5 repeats give 2, and 1 repeat gives 1. The
    // order of the scans fixes the order of scanMs below.
    const BaselineResult py = runBaseline(gbk, {Scan::Title, Scan::Kw}, std::max(1, repeats / 2), baselineTimeout);
    if (py.finished) {
        std::printf("  Python baseline: decode %.2f ms, title scan %.2f ms, kw scan %.2f ms, total %.2f ms (%d rows)\n",
                    py.decodeMs, py.scanMs.at(0), py.scanMs.at(1), py.totalMs, py.rows);
        std::printf("  Korvani's own work is %.1fx faster than the baseline (decode to rows); with the list filled, %.1fx\n",
                    py.totalMs / ownMs, py.totalMs / wholeMs);
        // Written as a product: with 10 ms of own work the baseline has to take 60 ms or more.
        goal(QStringLiteral("%1: own work (decode -> rows ready) >= 6x faster than the baseline").arg(QLatin1String(name)),
             py.totalMs >= 6 * ownMs);
        goal(QStringLiteral("%1: whole load >= 2x faster than the baseline").arg(QLatin1String(name)), py.totalMs >= 2 * wholeMs);
        // Different row counts would mean that the two did different work, and the ratios above
        // would say little.
        if (py.rows != rows.size())
            std::printf("  WARNING: the baseline found %d rows, Korvani %lld\n", py.rows, static_cast<long long>(rows.size()));
    } else {
        std::printf("  Python baseline: %s\n", qPrintable(py.failure));
    }

    // Passes on the ratio or on a tiny difference. With a floor of 10 ms a step may take 13 ms;
    // with a floor of 0.10 ms, 0.14 ms still passes, as it is only 0.04 ms over.
    const auto within = [&](const char* step, double ms, double floorMs) {
        // A millisecond or less is below what a median over a shared machine resolves.
        goal(QStringLiteral("%1: %2 within 1.3x of its floor").arg(QLatin1String(name), QLatin1String(step)),
             ms <= 1.3 * floorMs || ms - floorMs < 0.05);
    };
    within("decode", decodeMs, decodeFloor);
    within("title scan", titleMs, titleFloor);
    within("kw scan", kwMs, kwFloor);
    // Longer lists are reported but not held to this goal; measureFullList() has its own goals for
    // them.
    if (rows.size() <= 4000)
        goal(QStringLiteral("%1: %2 rows into the list in < 10 ms").arg(QLatin1String(name)).arg(rows.size()), fillMs < 10);
}

namespace {

// Bytes the heap has handed out and not yet taken back (glibc).
qsizetype heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Blocks that malloc maps one by one are not part of uordblks, so a large page could be missed
    // without hblkhd.
    return static_cast<qsizetype>(info.uordblks + info.hblkhd); // small blocks and mapped ones
}

// Binary units, unlike the page sizes printed as MB, which are divided by 1e6: 1,048,576 bytes are
// 1.00 here and 1.05 there.
double mib(qsizetype bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

// The order of the steps matters: the heap is read around the very first listing, the timings
// follow, and the rows are given up last because every earlier step needs them.
void measureFullList(const QByteArray& gbk, int repeats, EpisodeList& view)
{
    const QString address = QString::fromUtf8(demo::kHugeAlbumAddress.data(), static_cast<qsizetype>(demo::kHugeAlbumAddress.size()));
    view.clear();
    EpisodeRows rows = scanPage(address, Utf8Page::decoded(gbk, kVideoPageCharset));
    // Read now, because rows is emptied before the freed memory is compared with this size.
    const qsizetype pageBytes = rows.pageBytes();
    const qsizetype spans = rows.rowBytes();
    std::printf("\n%lld rows into the list (the huge album, %.2f MB as fetched): up to the list's first paint, %d runs, "
                "medians\n",
                static_cast<long long>(rows.size()), gbk.size() / 1e6, repeats);

    // What the model and the view take for the rows on their first listing
    // (the view keeps that room when emptied, so later listings add nothing).
    const qsizetype heapWithRows = heapInUse();
    view.show(rows);
    const qsizetype listHeap = heapInUse() - heapWithRows;
    // The spans existed before the first heap reading, so the difference does not contain them and
    // they are added here.
    const qsizetype rowsOwn = spans + listHeap;
    view.clear();

    const double showMs = medianMs(repeats, [&] { view.show(rows); }, [&] { view.clear(); });
    const double clearMs = medianMs(repeats, [&] { view.clear(); }, [&] { view.show(rows); });

    // Watched marks come from the history as the view asks for a row: a
    // history at its bound, every shown row marked, costs the listing little.
    QTemporaryDir historyFolder;
    // Declared after the folder, so it is destroyed first and the folder is removed only when the
    // history is gone.
    History history(historyFolder.filePath(QStringLiteral("history.sqlite")));
    // Stops at the end of the list or at the history's limit, whichever comes first.
    for (qsizetype row = 0; row < rows.size() && row < HistoryDatabase::kEpisodeLimit; ++row)
        history.recordPosition(rows.code(row), 60000, 1200000);
    history.flush();
    view.model->setHistory(&history);
    const double markedMs = medianMs(repeats, [&] { view.show(rows); }, [&] { view.clear(); });
    view.show(rows);
    // Proof that marks were really shown. The goal below requires it, since a listing without
    // marks would be quick for the wrong reason.
    const bool marked = view.model->data(view.model->index(0, 0), EpisodeListModel::WatchedRole).toBool();
    // A row starting to play redraws the marks of the rows that play its
    // code, in the same turn of the event loop as the player page's start.
    const QString playedCode = rows.code(rows.size() / 2);
    const double playedMs = medianMs(repeats, [&] {
        view.model->watchedChanged(playedCode);
        view.list->repaint();
    });
    // The history is local to this function, so the model must let go of it before it is
    // destroyed; the filter timings below also run without marks.
    view.model->setHistory(nullptr);

    // A filter typed into the full list: each keystroke, up to the list's
    // next paint (the slowest of the five).
    const QString typed = QStringLiteral("第1234");
    double keystrokeMs = 0;
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        const QString filter = typed.left(length);
        // Each run starts from the filter one character shorter, as typing would: for length 3 it
        // goes from "第1" to "第12". The largest of these medians is kept.
        keystrokeMs = std::max(keystrokeMs, medianMs(repeats, [&] {
            view.shown->setFilter(filter, false);
            view.list->repaint();
        }, [&] { view.shown->setFilter(typed.left(length - 1), false); }));
    }
    // Lifted so that the listing below shows all the rows again.
    view.shown->setFilter(QString(), false);
    view.clear();

    // The page goes when the list is emptied and nothing else holds the rows.
    view.show(rows);
    const qsizetype heapListed = heapInUse();
    rows = {};
    view.clear();
    const qsizetype freed = heapListed - heapInUse();

    std::printf("  %-28s %9.2f ms   (the model's reset and the view's layout and paint)\n", "rows into the list, painted", showMs);
    std::printf("  %-28s %9.2f ms   (a history of %lld episodes, every shown row marked)\n", "the same, with watched marks",
                markedMs, static_cast<long long>(HistoryDatabase::kEpisodeLimit));
    std::printf("  %-28s %9.2f ms   (the rows that play its code found and redrawn)\n", "an episode played, its marks",
                playedMs);
    std::printf("  %-28s %9.2f ms   (the slowest keystroke of \"%s\", up to the next paint)\n", "a filter typed",
                keystrokeMs, qUtf8Printable(typed));
    std::printf("  %-28s %9.2f ms\n", "emptying the list", clearMs);
    std::printf("  %-28s %9.2f MiB  (spans %.2f MiB, model and view %.2f MiB)\n", "the rows' own memory", mib(rowsOwn),
                mib(spans), mib(listHeap));
    std::printf("  %-28s %9.2f MiB  (the UTF-8 page the rows point into)\n", "page bytes", mib(pageBytes));
    std::printf("  %-28s %9.2f MiB  (when the list was emptied)\n", "freed", mib(freed));
    goal(QStringLiteral("100,000 rows into the list up to its first paint in < 5 ms"), showMs < 5);
    // Only the difference counts: 4.1 ms with marks against 3.0 ms without is 1.1 ms, which
    // passes.
    goal(QStringLiteral("100,000 rows: watched marks from a full history add < 2 ms to the listing"),
         marked && markedMs - showMs < 2);
    goal(QStringLiteral("100,000 rows: a played episode's marks redrawn in < 1 ms"), playedMs < 1);
    goal(QStringLiteral("100,000 rows: each keystroke of a filter, up to the next paint, in < 8 ms"), keystrokeMs < 8);
    goal(QStringLiteral("100,000 rows: their own memory < 30 MiB (page apart)"), rowsOwn < 30 * 1024 * 1024);
    // At least the page's size, since the spans and anything else released with the rows count as
    // freed too.
    goal(QStringLiteral("100,000 rows: the page's bytes are freed when the list is emptied"), freed >= pageBytes);
}

} // namespace korvani::bench
