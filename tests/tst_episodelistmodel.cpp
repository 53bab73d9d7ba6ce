// The episode list's model: a well-behaved table over its rows, filled and
// emptied in one step each.

#include "app/EpisodeListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace korvani;

class TestEpisodeListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void columnsAndRoles();
    void rowsGoInAndOutInOneStep();
};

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

QTEST_GUILESS_MAIN(TestEpisodeListModel)
#include "tst_episodelistmodel.moc"
