// Finding an episode in the window: Ctrl+F and typing filter the list, Esc
// clears it; a filter that matches nothing leaves an empty list with a hint;
// watched rows hidden (a row becoming watched stays until the filter
// changes); marks set by hand, an unwatched one forgetting where it stopped
// across a restart; Ctrl+J brings the playing row back into view.

#include "support/Fixtures.h"
#include "support/WindowAccess.h"
#include "support/WindowFixture.h"
#include "episodes/PlayerAddress.h"
#include "ui_MainWindow.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace korvani;
using namespace korvani::test;

class TestFinding : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void ctrlFFiltersAndEscClears();
    void nothingMatchesLeavesAHint();
    void hiddenWatchedRowsStayUntilTheFilterChanges();
    void unwatchedMarkForgetsWhereItStopped();
    void ctrlJBringsThePlayingRowBack();

private:
    QLineEdit* field() { return window().finder().field(); }
    QLabel* hint() { return ui().episodeList->viewport()->findChild<QLabel*>(QStringLiteral("NothingMatchesHint")); }
    // The row's menu item, as the row under the pointer would offer it.
    void markFromMenu(int shownRow, const QString& item);
    int shownRowTitled(const QString& title);
};

void TestFinding::init()
{
    prepareSite();
    openWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    load(kSampleAlbum);
    QCOMPARE(selectedListRows(), QList<int>{0});
}

void TestFinding::cleanup()
{
    closeWindow();
}

void TestFinding::markFromMenu(int shownRow, const QString& item)
{
    QAbstractItemView* list = ui().episodeList;
    Q_EMIT list->customContextMenuRequested(list->visualRect(listIndex(shownRow)).center());
    auto* action = window().episodeMenu()->findChild<QAction*>(item);
    QVERIFY(action && action->isEnabled());
    action->trigger();
    window().episodeMenu()->close();
}

int TestFinding::shownRowTitled(const QString& title)
{
    return static_cast<int>(listTitles().indexOf(title));
}

void TestFinding::ctrlFFiltersAndEscClears()
{
    const QStringList all = listTitles();
    QVERIFY(all.size() > 3);
    ui().episodeList->setFocus();
    QTest::keyClick(ui().episodeList, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(field()->hasFocus());
    QTest::keyClicks(field(), QStringLiteral("2"));
    QCOMPARE(listTitles(), QStringList{QStringLiteral("第2集 镕与昇")});
    // The playing row is filtered out: nothing else looks chosen; the caption stays.
    QVERIFY(selectedListRows().isEmpty());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 第1集 喆的旅程"));

    QTest::keyClick(field(), Qt::Key_Escape);
    QVERIFY(field()->text().isEmpty());
    QTRY_VERIFY(ui().episodeList->hasFocus());
    QCOMPARE(listTitles(), all);
    // Shown again, and chosen as before.
    QCOMPARE(selectedListRows(), QList<int>{0});
    // Esc in the field is the field's: the window is still there, nothing was cancelled.
    QVERIFY(m_form->isVisible());
}

void TestFinding::nothingMatchesLeavesAHint()
{
    QVERIFY(!hint()->isVisible());
    field()->setText(QStringLiteral("第99集"));
    QCOMPARE(listRowCount(), 0);
    QVERIFY(hint()->isVisible());
    QCOMPARE(hint()->text(), QStringLiteral("没有符合的剧集"));

    // Enter and a double-click on the empty list play nothing. The first
    // row's player page, asked for by the load, has arrived before the log is cleared.
    awaitSentinel();
    SharedServer().clearRequests();
    ui().episodeList->setFocus();
    QTest::keyClick(ui().episodeList, Qt::Key_Return);
    QTest::mouseDClick(ui().episodeList->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    awaitSentinel();
    for (const RecordedRequest& request : SharedServer().requests())
        QVERIFY2(!request.url.contains(QStringLiteral("/programs/view/")), qPrintable(request.url));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 第1集 喆的旅程"));

    field()->clear();
    QVERIFY(!hint()->isVisible());
}

void TestFinding::hiddenWatchedRowsStayUntilTheFilterChanges()
{
    // The first row plays: begun, not watched, so the toggle beside the
    // field leaves it; once played to its end (marked so here), it hides it.
    auto* toggle = m_form->findChild<QToolButton*>(QStringLiteral("HideWatchedButton"));
    QVERIFY(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(window().hideWatchedAction()->isChecked());
    QVERIFY(listTitles().contains(QStringLiteral("第1集 喆的旅程")));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!window().hideWatchedAction()->isChecked());
    // Its own short label, whatever the menu's action is called, after either change.
    QCOMPARE(toggle->text(), QStringLiteral("隐藏已看"));
    markFromMenu(shownRowTitled(QStringLiteral("第1集 喆的旅程")), QStringLiteral("MarkWatched"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(window().hideWatchedAction()->isChecked());
    QCOMPARE(toggle->text(), QStringLiteral("隐藏已看"));
    QVERIFY(!listTitles().contains(QStringLiteral("第1集 喆的旅程")));
    const int second = shownRowTitled(QStringLiteral("第2集 镕与昇"));
    QVERIFY(second >= 0);

    markFromMenu(second, QStringLiteral("MarkWatched"));
    QVERIFY(listIndex(second).data(EpisodeListModel::WatchedRole).toBool());
    // It stays where it was, under the pointer.
    QCOMPARE(shownRowTitled(QStringLiteral("第2集 镕与昇")), second);
    // Until the filter changes (every title with a space).
    QTest::keyClicks(field(), QStringLiteral(" "));
    QVERIFY(!listTitles().contains(QStringLiteral("第2集 镕与昇")));
    QVERIFY(listTitles().contains(QStringLiteral("第3集 大结局")));
}

void TestFinding::unwatchedMarkForgetsWhereItStopped()
{
    const QString second = SampleEpisodes().at(1).code;
    const QString third = SampleEpisodes().at(2).code;
    window().history().recordPosition(second, 50'000, 600'000);
    window().history().recordPosition(third, 50'000, 600'000);
    markFromMenu(shownRowTitled(QStringLiteral("第2集 镕与昇")), QStringLiteral("MarkUnwatched"));
    QVERIFY(!window().history().episode(second));

    // After a restart the unmarked episode starts at 0; the other one continues.
    closeWindow();
    openWindow();
    load(kSampleAlbum);
    for (const auto& [title, resume] : {std::pair{QStringLiteral("第2集 镕与昇"), qint64(0)},
                                        std::pair{QStringLiteral("第3集 大结局"), qint64(50'000)}}) {
        selectListRow(shownRowTitled(title));
        window().playSelectedRow();
        QCOMPARE(window().watcher().resumePosition(), resume);
    }
}

void TestFinding::ctrlJBringsThePlayingRowBack()
{
    // Another row selected: Ctrl+J chooses the playing one again.
    selectListRow(2);
    QTest::keyClick(ui().episodeList, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(selectedListRows(), QList<int>{0});

    // Filtered out: the filter goes, and the playing row is shown and chosen.
    field()->setText(QStringLiteral("第3"));
    window().hideWatchedAction()->setChecked(true);
    QVERIFY(selectedListRows().isEmpty());
    QTest::keyClick(ui().episodeList, Qt::Key_J, Qt::ControlModifier);
    QVERIFY(field()->text().isEmpty());
    QVERIFY(!window().hideWatchedAction()->isChecked());
    QCOMPARE(selectedListRows(), QList<int>{0});
    QVERIFY(ui().episodeList->viewport()->rect().intersects(listRowRect(0)));
}

KORVANI_WINDOW_TEST_MAIN(TestFinding)
#include "tst_finding.moc"
