// The rows the episode list shows, without a window: which titles a filter
// keeps, watched rows hidden (and staying while the filter stands), the
// marks reaching the rows shown, and a 100,000-row filter within a frame.

#include "history/History.h"
#include "watch/EpisodeFilterModel.h"
#include "watch/EpisodeListModel.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace korvani;

namespace {

EpisodeRows rowsTitled(const QStringList& titles)
{
    EpisodeRows rows;
    int id = 0;
    for (const QString& title : titles) {
        ++id;
        rows.append({title, QStringLiteral("c%1").arg(id), QString::number(id)});
    }
    return rows;
}

QStringList shownTitles(const EpisodeFilterModel& shown)
{
    QStringList titles;
    for (int row = 0; row < shown.rowCount(); ++row)
        titles << shown.index(row, EpisodeListModel::TitleColumn).data().toString();
    return titles;
}

} // namespace

class TestEpisodeFilter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void titlesKept_data();
    void titlesKept();
    void rowsMapBothWays();
    void watchedRowsHiddenUntilTheFilterChanges();
    void marksReachTheRowsShown();
    void newRowsKeepTheFilter();
    void sameRowsLeaveTheViewAlone();
    void oneRowPerEpisode();
    void hundredThousandRowsWithinAFrame();
};

void TestEpisodeFilter::titlesKept_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("kept");
    // 第12集 (half-width digits), 第１２集 (full-width), 第112集, Special Episode, 特别篇 SP.
    QTest::newRow("empty: every row") << QString()
                                      << QStringList{QStringLiteral("第12集"), QStringLiteral("第１２集"),
                                                     QStringLiteral("第112集"), QStringLiteral("Special Episode"),
                                                     QStringLiteral("特别篇 SP")};
    QTest::newRow("digits as typed, anywhere") << QStringLiteral("12")
                                               << QStringList{QStringLiteral("第12集"), QStringLiteral("第112集")};
    QTest::newRow("full-width digits as typed") << QStringLiteral("１２") << QStringList{QStringLiteral("第１２集")};
    QTest::newRow("Chinese") << QStringLiteral("特别") << QStringList{QStringLiteral("特别篇 SP")};
    QTest::newRow("ASCII in either case") << QStringLiteral("sP")
                                          << QStringList{QStringLiteral("Special Episode"), QStringLiteral("特别篇 SP")};
    QTest::newRow("upper case finds lower") << QStringLiteral("EPISODE") << QStringList{QStringLiteral("Special Episode")};
    QTest::newRow("a whole title") << QStringLiteral("第112集") << QStringList{QStringLiteral("第112集")};
    QTest::newRow("longer than every title") << QStringLiteral("Special Episode, the long one") << QStringList{};
    QTest::newRow("nothing matches") << QStringLiteral("第99集") << QStringList{};
}

void TestEpisodeFilter::titlesKept()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, kept);
    EpisodeListModel episodes;
    EpisodeFilterModel shown(&episodes);
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    episodes.setRows(rowsTitled({QStringLiteral("第12集"), QStringLiteral("第１２集"), QStringLiteral("第112集"),
                                 QStringLiteral("Special Episode"), QStringLiteral("特别篇 SP")}));
    shown.setFilter(filter, false);
    QCOMPARE(shownTitles(shown), kept);
    QCOMPARE(shown.isFiltering(), !filter.isEmpty());
}

void TestEpisodeFilter::oneRowPerEpisode()
{
    // An album's title rows, then its kw rows for the same codes, and one
    // code of the kw rows alone.
    EpisodeListModel episodes;
    EpisodeFilterModel shown(&episodes);
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setOneRowPerEpisode(true);
    QVERIFY(shown.isFiltering());
    episodes.setRows({{QStringLiteral("第1集"), QStringLiteral("c1"), QStringLiteral("1")},
                      {QStringLiteral("第2集"), QStringLiteral("c2"), QStringLiteral("2")},
                      {QStringLiteral("甲 第1集"), QStringLiteral("c1"), QStringLiteral("1")},
                      {QStringLiteral("甲 第2集"), QStringLiteral("c2"), QStringLiteral("2")},
                      {QStringLiteral("甲 特别篇"), QStringLiteral("c3"), QStringLiteral("3")}});
    QCOMPARE(shownTitles(shown), (QStringList{QStringLiteral("第1集"), QStringLiteral("第2集"), QStringLiteral("甲 特别篇")}));
    QCOMPARE(shown.shownRow(3), std::nullopt);
    QCOMPARE(shown.albumRow(2), 4);
    // With the text filter: a repeated row stays out though its title matches.
    shown.setFilter(QStringLiteral("甲"), false);
    QCOMPARE(shownTitles(shown), QStringList{QStringLiteral("甲 特别篇")});
    // Off: every row again.
    shown.setFilter(QString(), false);
    shown.setOneRowPerEpisode(false);
    QVERIFY(!shown.isFiltering());
    QCOMPARE(shown.rowCount(), 5);
}

void TestEpisodeFilter::rowsMapBothWays()
{
    EpisodeListModel episodes;
    EpisodeFilterModel shown(&episodes);
    episodes.setRows(rowsTitled({QStringLiteral("第1集"), QStringLiteral("第2集"), QStringLiteral("第12集"),
                                 QStringLiteral("第3集")}));
    shown.setFilter(QStringLiteral("2"), false);
    QCOMPARE(shown.rowCount(), 2);
    QCOMPARE(shown.albumRow(0), 1);
    QCOMPARE(shown.albumRow(1), 2);
    QCOMPARE(shown.albumRow(2), -1);
    QCOMPARE(shown.shownRow(2), std::optional<int>(1));
    QCOMPARE(shown.shownRow(0), std::nullopt); // filtered out
    QCOMPARE(shown.shownRow(4), std::nullopt); // no such row
    QCOMPARE(shown.index(1, EpisodeListModel::CodeColumn).data().toString(), QStringLiteral("c3"));

    // Nothing shown: no row to map, no crash.
    shown.setFilter(QStringLiteral("第99集"), false);
    QCOMPARE(shown.rowCount(), 0);
    QCOMPARE(shown.albumRow(0), -1);
    QVERIFY(!shown.index(0, 0).isValid());
    QVERIFY(!shown.hasChildren());
    // Cleared: every row again, mapped to itself.
    shown.setFilter(QString(), false);
    QCOMPARE(shown.rowCount(), 4);
    QCOMPARE(shown.shownRow(3), std::optional<int>(3));
}

void TestEpisodeFilter::watchedRowsHiddenUntilTheFilterChanges()
{
    QTemporaryDir dir;
    History history(dir.filePath(QStringLiteral("history.sqlite")));
    history.recordFinished(QStringLiteral("c2"), 60'000);
    EpisodeListModel episodes;
    episodes.setHistory(&history);
    EpisodeFilterModel shown(&episodes);
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    episodes.setRows(rowsTitled({QStringLiteral("第1集"), QStringLiteral("第2集"), QStringLiteral("第3集")}));

    shown.setFilter(QString(), true);
    QCOMPARE(shownTitles(shown), (QStringList{QStringLiteral("第1集"), QStringLiteral("第3集")}));
    // Becoming watched while shown: it stays, drawn with its mark, until the filter changes.
    history.recordFinished(QStringLiteral("c1"), 60'000);
    episodes.watchedChanged(QStringLiteral("c1"));
    QCOMPARE(shownTitles(shown), (QStringList{QStringLiteral("第1集"), QStringLiteral("第3集")}));
    QVERIFY(shown.index(0, 0).data(EpisodeListModel::WatchedRole).toBool());
    shown.setFilter(QStringLiteral("集"), true);
    QCOMPARE(shownTitles(shown), QStringList{QStringLiteral("第3集")});
    // Both together, then neither.
    shown.setFilter(QStringLiteral("2"), true);
    QCOMPARE(shownTitles(shown), QStringList{});
    shown.setFilter(QString(), false);
    QCOMPARE(shown.rowCount(), 3);
}

void TestEpisodeFilter::marksReachTheRowsShown()
{
    EpisodeListModel episodes;
    EpisodeFilterModel shown(&episodes);
    EpisodeRows rows;
    for (int i = 0; i < 10; ++i)
        rows.append({QStringLiteral("第%1集").arg(i), i % 2 ? QStringLiteral("odd") : QStringLiteral("even"),
                     QString::number(i)});
    episodes.setRows(rows);
    shown.setFilter(QStringLiteral("集"), false); // all ten, but filtering
    QSignalSpy changed(&shown, &QAbstractItemModel::dataChanged);
    episodes.watchedChanged(QStringLiteral("odd"));
    // One change per run of the album's rows, each on the same rows shown.
    QCOMPARE(changed.size(), 5);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.last().at(1).toModelIndex().row(), 9);

    shown.setFilter(QStringLiteral("第3"), false);
    changed.clear();
    episodes.watchedChanged(QStringLiteral("odd"));
    QCOMPARE(changed.size(), 1); // only the run that holds the one shown row
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
}

void TestEpisodeFilter::newRowsKeepTheFilter()
{
    EpisodeListModel episodes;
    EpisodeFilterModel shown(&episodes);
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setFilter(QStringLiteral("2"), false);
    episodes.setRows(rowsTitled({QStringLiteral("第1集"), QStringLiteral("第2集")}));
    QCOMPARE(shownTitles(shown), QStringList{QStringLiteral("第2集")});
    episodes.clear();
    QCOMPARE(shown.rowCount(), 0);
}

void TestEpisodeFilter::sameRowsLeaveTheViewAlone()
{
    EpisodeListModel episodes;
    EpisodeFilterModel shown(&episodes);
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    episodes.setRows(rowsTitled({QStringLiteral("第1集"), QStringLiteral("第2集"), QStringLiteral("第12集")}));
    QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
    // Every title holds it: filtering now, the same rows, no reset.
    shown.setFilter(QStringLiteral("第"), false);
    QVERIFY(shown.isFiltering());
    QCOMPARE(resets.size(), 0);
    QCOMPARE(shown.shownRow(2), std::optional<int>(2));
    shown.setFilter(QStringLiteral("第1"), false);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(shownTitles(shown), (QStringList{QStringLiteral("第1集"), QStringLiteral("第12集")}));
    shown.setFilter(QStringLiteral("1"), false);
    QCOMPARE(resets.size(), 1);
    // Back to every row: a reset, since the view shows fewer now.
    shown.setFilter(QString(), false);
    QCOMPARE(resets.size(), 2);
    QCOMPARE(shown.rowCount(), 3);
}

void TestEpisodeFilter::hundredThousandRowsWithinAFrame()
{
    // Counts what is asked of the rows one at a time: a filter reads the
    // page's bytes, never a string per row.
    class CountingModel : public EpisodeListModel {
    public:
        QVariant data(const QModelIndex& index, int role) const override
        {
            ++calls;
            return EpisodeListModel::data(index, role);
        }
        mutable int calls = 0;
    } episodes;
    EpisodeFilterModel shown(&episodes);
    EpisodeRows rows;
    rows.reserve(100'000);
    for (int i = 0; i < 100'000; ++i)
        rows.append({QStringLiteral("第%1集 Episode title").arg(i), QStringLiteral("c%1").arg(i), QString::number(i)});
    episodes.setRows(rows);
    // Each keystroke of a five-character filter, as typed.
    const QString typed = QStringLiteral("第1234");
    QElapsedTimer clock;
    qint64 longest = 0;
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        clock.start();
        shown.setFilter(typed.left(length), false);
        longest = std::max(longest, clock.nsecsElapsed());
    }
    QCOMPARE(shown.rowCount(), 11); // 第1234集 and 第12340集 … 第12349集
    QCOMPARE(episodes.calls, 0);
    // The frame is make bench's to measure (a few milliseconds); this only
    // catches work far beyond it, with room for a sanitizer's build.
    QVERIFY2(longest < 100'000'000, qPrintable(QStringLiteral("%1 ms").arg(longest / 1e6)));
}

QTEST_GUILESS_MAIN(TestEpisodeFilter)
#include "tst_episodefilter.moc"
