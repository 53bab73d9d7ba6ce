// The episode list's model: a well-behaved table over its rows, filled and
// emptied in one step each.

#include "app/EpisodeListModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <malloc.h>

using namespace korvani;

class TestEpisodeListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnsAndRoles();
    void rowsGoInAndOutInOneStep();
    void fullPageCostsTheViewOnlyWhatItShows();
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
    mutable int calls = 0;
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
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.header()->setStretchLastSection(false);
    view.setColumnHidden(EpisodeListModel::CodeColumn, true);
    view.setColumnHidden(EpisodeListModel::ItemIdColumn, true);
    view.resize(153, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const qsizetype heapBefore = heapInUse();
    model.calls = 0;
    model.setRows(std::move(rows));
    view.repaint();
    // Strings for the rows in sight, not for 100,000.
    QVERIFY2(model.calls < 2000, qPrintable(QString::number(model.calls)));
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

QTEST_MAIN(TestEpisodeListModel)
#include "tst_episodelistmodel.moc"
