// The episode list's model: a well-behaved table over its rows, filled and
// emptied in one step each.

#include "app/EpisodeListView.h"
#include "watch/EpisodeListModel.h"
#include "watch/SeriesRows.h"
#include "watch/WatchedMarks.h"
#include "history/History.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <malloc.h>

using namespace korvani;

class TestEpisodeListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnsAndRoles();
    void rowsGoInAndOutInOneStep();
    void whichRowPlaysNext();
    void watchedRowsAreMarked();
    void oneEpisodesMarksChangeOnItsRowsAlone();
    void sharedCodeMarksCostTheViewOneListingAtMost_data();
    void sharedCodeMarksCostTheViewOneListingAtMost();
    void fullPageCostsTheViewOnlyWhatItShows();
    void headerMeasuredInTheFontItIsDrawnIn();
    void rowsAreOneTitleHigh();
};

namespace {

// Counts what the view asks of the model.
class CountingModel : public EpisodeListModel {
public:
    using EpisodeListModel::EpisodeListModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        ++calls;
        return EpisodeListModel::data(index, role);
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        ++indexes;
        return EpisodeListModel::index(row, column, parent);
    }
    mutable int calls = 0;
    mutable int indexes = 0; // asked for by the view, row by row
};

// Heap bytes in use (glibc); meaningless under a sanitizer's allocator,
// where it stays near zero and the bound holds trivially.
qsizetype heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qsizetype>(info.uordblks + info.hblkhd); // small blocks and mapped ones
}

} // namespace

void TestEpisodeListModel::columnsAndRoles()
{
    EpisodeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows({{QStringLiteral("第1集"), QStringLiteral("c1"), QStringLiteral("11")},
                   {QStringLiteral("第2集"), QStringLiteral("c2"), QStringLiteral("12")}});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("分集播放地址"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString());
    const QModelIndex second = model.index(1, EpisodeListModel::TitleColumn);
    QCOMPARE(second.data().toString(), QStringLiteral("第2集"));
    QCOMPARE(second.siblingAtColumn(EpisodeListModel::CodeColumn).data().toString(), QStringLiteral("c2"));
    QCOMPARE(second.siblingAtColumn(EpisodeListModel::ItemIdColumn).data().toString(), QStringLiteral("12"));
    QCOMPARE(second.data(EpisodeListModel::PlayCodeRole).toString(), QStringLiteral("c2"));
    QCOMPARE(model.title(1), QStringLiteral("第2集"));
    QCOMPARE(model.playCode(0), QStringLiteral("c1"));
    // Rows are chosen, never edited.
    QVERIFY(second.flags().testFlag(Qt::ItemIsSelectable));
    QVERIFY(!second.flags().testFlag(Qt::ItemIsEditable));
}

void TestEpisodeListModel::rowsGoInAndOutInOneStep()
{
    EpisodeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    EpisodeRows rows;
    for (int i = 0; i < 100'000; ++i)
        rows.append({QStringLiteral("第%1集").arg(i), QStringLiteral("c%1").arg(i), QString::number(i)});
    model.setRows(rows);
    QCOMPARE(model.rowCount(), 100'000);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserted.size(), 0);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(resets.size(), 2);
    // An empty list stays quiet when emptied again.
    model.clear();
    QCOMPARE(resets.size(), 2);
}

void TestEpisodeListModel::watchedRowsAreMarked()
{
    // Every fourth code played to its end, every fourth (two on) begun.
    QTemporaryDir dir;
    History history(dir.filePath(QStringLiteral("history.sqlite")));
    for (int i = 0; i < 10'000; i += 4) {
        history.recordFinished(QStringLiteral("c%1").arg(i), 600'000);
        history.recordPosition(QStringLiteral("c%1").arg(i + 2), 90'000, 600'000);
    }
    EpisodeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    EpisodeRows rows;
    for (int i = 0; i < 100'000; ++i)
        rows.append({QStringLiteral("第%1集").arg(i), QStringLiteral("c%1").arg(i), QString::number(i)});
    model.setRows(rows);
    QVERIFY(!model.index(0, 0).data(EpisodeListModel::WatchedRole).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setHistory(&history);
    QCOMPARE(changed.size(), 1);
    const QModelIndex watched = model.index(0, EpisodeListModel::TitleColumn);
    const QModelIndex begun = model.index(2, EpisodeListModel::TitleColumn);
    const QModelIndex unseen = model.index(1, EpisodeListModel::TitleColumn);
    QVERIFY(watched.data(EpisodeListModel::WatchedRole).toBool());
    QVERIFY(!watched.data(EpisodeListModel::ProgressRole).isValid());
    QVERIFY(!watched.data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(watched.data(Qt::ForegroundRole).value<QColor>(), watchedColour(QGuiApplication::palette()));
    QVERIFY(watched.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("，已看完")));
    // Begun: how far, in the tooltip and as a share; neither ticked nor dimmed.
    QVERIFY(!begun.data(EpisodeListModel::WatchedRole).toBool());
    QVERIFY(begun.data(EpisodeListModel::SeenRole).toBool());
    QCOMPARE(begun.data(EpisodeListModel::ProgressRole).toDouble(), 0.15);
    QVERIFY(begun.data(Qt::DecorationRole).isNull());
    QVERIFY(begun.data(Qt::ForegroundRole).isNull());
    QVERIFY(begun.data(Qt::ToolTipRole).toString().contains(QStringLiteral("，看到 1:30 / 10:00")));
    QCOMPARE(begun.data(Qt::AccessibleTextRole).toString(), QStringLiteral("第2集，看到 1:30 / 10:00"));
    // The title itself stays as the page gave it; the tooltip has it whole.
    QCOMPARE(watched.data().toString(), QStringLiteral("第0集"));
    QVERIFY(watched.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("第0集\n")));
    QCOMPARE(unseen.data(Qt::ToolTipRole).toString(), QStringLiteral("第1集"));
    QCOMPARE(unseen.data(Qt::AccessibleTextRole).toString(), QStringLiteral("第1集"));
    for (const int role : {int(Qt::DecorationRole), int(Qt::ForegroundRole)})
        QVERIFY(unseen.data(role).isNull());
    for (const int role : {int(Qt::DecorationRole), int(Qt::ForegroundRole), int(Qt::ToolTipRole)})
        QVERIFY(watched.siblingAtColumn(EpisodeListModel::CodeColumn).data(role).isNull());
    QVERIFY(!unseen.data(EpisodeListModel::WatchedRole).toBool());

    // The playing one: its own icon and words, on every row of its code.
    model.setPlayingCode(QStringLiteral("c0"));
    QVERIFY(watched.data(EpisodeListModel::NowPlayingRole).toBool());
    QVERIFY(!unseen.data(EpisodeListModel::NowPlayingRole).toBool());
    QVERIFY(watched.data(Qt::DecorationRole).value<QIcon>().cacheKey()
            != model.index(4, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey());
    QCOMPARE(watched.data(Qt::AccessibleTextRole).toString(), QStringLiteral("第0集，正在播放，已看完"));

    // What a view asks for a screenful of rows, with marks, costs far less than a frame.
    QElapsedTimer clock;
    clock.start();
    for (int i = 50'000; i < 50'100; ++i) {
        const QModelIndex index = model.index(i, EpisodeListModel::TitleColumn);
        for (const int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ForegroundRole),
                               int(Qt::ToolTipRole), int(EpisodeListModel::ProgressRole),
                               int(EpisodeListModel::NowPlayingRole)})
            index.data(role);
    }
    QVERIFY2(clock.nsecsElapsed() < 2'000'000, qPrintable(QStringLiteral("%1 ns").arg(clock.nsecsElapsed())));
}

// A view works through every row of a changed range: a played episode
// names only the rows that play it, in runs.
void TestEpisodeListModel::oneEpisodesMarksChangeOnItsRowsAlone()
{
    EpisodeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    EpisodeRows rows;
    for (const char* code : {"a", "b", "a", "a", "c", "a"})
        rows.append({QStringLiteral("title"), QString::fromLatin1(code), QStringLiteral("1")});
    model.setRows(rows);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.watchedChanged(QStringLiteral("a"));
    QList<std::pair<int, int>> ranges;
    for (const QList<QVariant>& signal : changed) {
        const auto topLeft = signal.at(0).value<QModelIndex>();
        const auto bottomRight = signal.at(1).value<QModelIndex>();
        QCOMPARE(topLeft.column(), int(EpisodeListModel::TitleColumn));
        QCOMPARE(bottomRight.column(), int(EpisodeListModel::TitleColumn));
        ranges.append({topLeft.row(), bottomRight.row()});
    }
    QCOMPARE(ranges, (QList<std::pair<int, int>>{{0, 0}, {2, 3}, {5, 5}}));
    QVERIFY(changed.first().at(2).value<QList<int>>().contains(EpisodeListModel::WatchedRole));

    changed.clear();
    model.watchedChanged(QStringLiteral("z"));
    QVERIFY(changed.isEmpty());
}

void TestEpisodeListModel::sharedCodeMarksCostTheViewOneListingAtMost_data()
{
    QTest::addColumn<QString>("code");     // on every row
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("layouts");      // what the view is told instead
    // A page of empty codes: no episode without a code is ever marked.
    QTest::newRow("empty code, 100,000 rows") << QString() << 100'000 << 0;
    QTest::newRow("one code, 100,000 rows") << QStringLiteral("same") << 100'000 << 1;
    QTest::newRow("one code, as many rows as are named") << QStringLiteral("same")
                                                         << EpisodeListModel::kMarksReportedByRow << 0;
}

void TestEpisodeListModel::sharedCodeMarksCostTheViewOneListingAtMost()
{
    // A view walks every row of every changed range: rows that all play one
    // code are never named to it in one range, nor in a range per row.
    QFETCH(QString, code);
    QFETCH(int, rows);
    QFETCH(int, layouts);
    EpisodeRows page;
    page.reserve(rows);
    for (int i = 0; i < rows; ++i)
        page.append({QString(), code, QString()});
    EpisodeListModel model;
    model.setRows(page);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy laidOut(&model, &QAbstractItemModel::layoutChanged);
    model.watchedChanged(code);
    int named = 0;
    for (const QList<QVariant>& signal : changed)
        named += signal.at(1).value<QModelIndex>().row() - signal.at(0).value<QModelIndex>().row() + 1;
    QCOMPARE(laidOut.size(), layouts);
    QCOMPARE(named, layouts == 0 && !code.isEmpty() ? rows : 0);
}

void TestEpisodeListModel::fullPageCostsTheViewOnlyWhatItShows()
{
    // The most one page may list, scanned from its UTF-8 bytes.
    QString text;
    for (int i = 1; i <= 100'000; ++i)
        text += QStringLiteral("{iid:%1,title:\"第%1集 长长的标题\",icode:\"c%1\"}\n").arg(i);
    QByteArray pageBytes;
    EpisodeRows rows;
    {
        const Utf8Page page(text);
        pageBytes = page.bytes();
        rows = scanPage(QStringLiteral("http://www.videosite.example/albumplay/x.html"), page);
    }
    QCOMPARE(rows.size(), 100'000);

    CountingModel model;
    EpisodeListView view;
    view.setModel(&model);
    view.resize(153, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const qsizetype heapBefore = heapInUse();
    model.calls = 0;
    model.indexes = 0;
    model.setRows(std::move(rows));
    view.repaint();
    // Strings for the rows in sight, not for 100,000; nor a record per row
    // laid out (a tree view asks for every row's index, and held the window
    // 20 ms over this page).
    QVERIFY2(model.calls < 2000, qPrintable(QString::number(model.calls)));
    QVERIFY2(model.indexes < 2000, qPrintable(QString::number(model.indexes)));
    QCOMPARE(view.indexAt(QPoint(5, 5)).data().toString(), QStringLiteral("第1集 长长的标题"));
    QCOMPARE(model.title(99'999), QStringLiteral("第100000集 长长的标题"));
    // The spans, the model and the view together, the page apart.
    const qsizetype own = model.rows().rowBytes() + (heapInUse() - heapBefore);
    QVERIFY2(own < 30 * 1024 * 1024, qPrintable(QString::number(own)));

    // The page lives as long as the list holds rows pointing into it, and
    // no longer: then only this copy is left.
    QVERIFY(!pageBytes.isDetached());
    model.clear();
    QVERIFY(pageBytes.isDetached());
}

void TestEpisodeListModel::headerMeasuredInTheFontItIsDrawnIn()
{
    // A Latin caption, whose bold is wider than its regular text.
    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("Episode play addresses, the whole list of them")});
    EpisodeListView view;
    view.setModel(&model);
    QTableView plain;
    plain.setModel(&model);
    // As high as Qt's own header, but measured without the bold face (which
    // QHeaderView loads for the measure alone).
    QCOMPARE(view.horizontalHeader()->sizeHint().height(), plain.horizontalHeader()->sizeHint().height());
    QVERIFY2(view.horizontalHeader()->sectionSizeHint(0) < plain.horizontalHeader()->sectionSizeHint(0),
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(view.horizontalHeader()->sectionSizeHint(0))
                            .arg(plain.horizontalHeader()->sectionSizeHint(0))));
}

void TestEpisodeListModel::rowsAreOneTitleHigh()
{
    // Row 0 watched (a mark beside its title), row 1 not.
    QTemporaryDir dir;
    History history(dir.filePath(QStringLiteral("history.sqlite")));
    history.recordFinished(QStringLiteral("c1"), 600'000);
    EpisodeListModel model;
    model.setHistory(&history);
    EpisodeListView view;
    view.setModel(&model);
    view.resize(153, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto rowFits = [&](int row) {
        return view.sizeHintForIndex(model.index(row, EpisodeListModel::TitleColumn)).height();
    };
    const auto check = [&] {
        // Every row as high as a marked title, whichever row comes first.
        QCOMPARE(view.rowHeight(0), rowFits(0));
        QCOMPARE(view.rowHeight(1), rowFits(0));
        QVERIFY(rowFits(1) <= rowFits(0));
    };
    model.setRows({{QStringLiteral("第1集 长街小馆"), QStringLiteral("c1"), QStringLiteral("1")},
                   {QStringLiteral("第2集 长街小馆"), QStringLiteral("c2"), QStringLiteral("2")}});
    QVERIFY(model.index(0, 0).data(EpisodeListModel::WatchedRole).toBool());
    check();

    // A larger font with rows in the list: they follow it.
    QFont larger = view.font();
    larger.setPointSize(larger.pointSize() * 2);
    view.setFont(larger);
    check();
}

void TestEpisodeListModel::whichRowPlaysNext()
{
    const QString album = QStringLiteral("http://www.videosite.example/albumplay/A.html");
    const QString single = QStringLiteral("http://www.videosite.example/programs/view/Own/");
    EpisodeListModel model;
    model.setRows({{QStringLiteral("1"), QStringLiteral("c1"), QStringLiteral("1")},
                   {QStringLiteral("2"), QStringLiteral("c2"), QStringLiteral("2")},
                   {QStringLiteral("2 again"), QStringLiteral("c2"), QStringLiteral("3")}});

    // After an end: the next episode's first row, unless it plays the code
    // that ended, or there is none; a row repeating a code is that episode.
    QCOMPARE(rowAfterEnd(model, 0, album, QStringLiteral("c1")), std::optional<int>(1));
    QCOMPARE(rowAfterEnd(model, 1, album, QStringLiteral("c2")), std::nullopt);
    QCOMPARE(rowAfterEnd(model, 2, album, QStringLiteral("c2")), std::nullopt);
    QCOMPARE(rowAfterEnd(model, 0, album, QStringLiteral("c2")), std::nullopt);
    // A single-programme address plays its own code on every row.
    QCOMPARE(rowAfterEnd(model, 0, single, QStringLiteral("Own")), std::nullopt);
    QCOMPARE(rowAfterEnd(model, 0, QString(), QStringLiteral("c1")), std::nullopt);

    QCOMPARE(rowStepped(model, 0, 1), std::optional<int>(1));
    QCOMPARE(rowStepped(model, 1, 1), std::nullopt);
    QCOMPARE(rowStepped(model, 1, -1), std::optional<int>(0));
    QCOMPARE(rowStepped(model, 2, -1), std::optional<int>(0));
    QCOMPARE(rowStepped(model, 0, -1), std::nullopt);
    QCOMPARE(rowStepped(model, 2, 1), std::nullopt);
    QCOMPARE(rowStepped(model, 3, 1), std::nullopt);
    QCOMPARE(rowStepped(model, std::nullopt, 1), std::optional<int>(0));
    QCOMPARE(rowStepped(EpisodeListModel(), std::nullopt, 1), std::nullopt);

    // 继续观看: the row of the remembered code, row 0 when it is gone.
    QCOMPARE(rowPlaying(model, album, QStringLiteral("c2")), 1);
    QCOMPARE(rowPlaying(model, album, QStringLiteral("gone")), 0);
    QCOMPARE(rowPlaying(model, single, QStringLiteral("c2")), 0);
    QCOMPARE(rowPlaying(model, album, QString()), 0);
}

// The marks draw an icon, the view a list: a GUI application.
QTEST_MAIN(TestEpisodeListModel)
#include "tst_episodelistmodel.moc"
