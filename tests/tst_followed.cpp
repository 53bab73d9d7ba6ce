// Following series in the window: 追剧 from the button and the key, 我的追剧
// with its rows (progress, the badge of new episodes, a failed check), Enter
// playing where the viewer is, 取消追剧 and 标记之前的剧集为已看 from the
// page, Esc back to the episodes, and the empty page saying how to follow.

#include "support/WindowAccess.h"
#include "support/WindowFixture.h"
#include "app/HistoryFileActions.h"
#include "episodes/PlayerAddress.h"
#include "follow/FollowChecker.h"
#include "follow/FollowedModel.h"
#include "ui_MainWindow.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace korvani;
using namespace korvani::test;

// Drives the followed series page through a real window: keys and clicks go in, and labels, model
// roles, the history and the site's requests are read back. Each test gets a freshly opened
// window, and most begin by loading the sample album and following it. States that a background
// check would produce are written straight into the history instead of waiting for one. The last
// test swaps the file chooser for one that answers at once, and puts the real one back when it is
// done.
class TestFollowed : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void emptyPageSaysHowToFollow();
    void followedSeriesShownAndPlayedWhereTheViewerIs();
    void unfollowAndMarkFromThePage();
    void historyExportedAndImportedFromTheMenu();

private:
    FollowedSeriesView& view() { return window().followed(); }
    QToolButton* followButton() { return m_form->findChild<QToolButton*>(QStringLiteral("FollowButton")); }
    QPushButton* pageButton(const char* name) { return view().page()->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Reads a row by role, so the tests check the texts the model offers and not how they are
    // painted.
    QVariant rowData(int row, int role) { return view().model().index(row, 0).data(role); }
    void followShownAlbum();
};

void TestFollowed::init()
{
    // The site is prepared first, so that it is ready for whatever the window asks of it. The wait
    // matters for the tests of keys and focus, since a widget has keyboard focus only in an active
    // window.
    prepareSite();
    openWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestFollowed::cleanup()
{
    closeWindow();
}

// Follows by Ctrl+Shift+F and not by the button, then checks that the button and the view's action
// both turned to 取消追剧. The two must change together, as either can be used to unfollow.
void TestFollowed::followShownAlbum()
{
    load(kSampleAlbum);
    QVERIFY(followButton());
    QCOMPARE(followButton()->text(), QStringLiteral("追剧"));
    QVERIFY(followButton()->isEnabled());
    ui().episodeList->setFocus();
    QTest::keyClick(ui().episodeList, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(window().history().followedSeries(kSampleAlbum));
    QCOMPARE(followButton()->text(), QStringLiteral("取消追剧"));
    QCOMPARE(view().followAction()->text(), QStringLiteral("取消追剧"));
}

void TestFollowed::emptyPageSaysHowToFollow()
{
    // Nothing listed: nothing to follow yet.
    QVERIFY(!view().followAction()->isEnabled());
    // The page can be opened with nothing loaded or followed; it then shows its hint, and the play
    // button is off for want of a row.
    auto* show = m_form->findChild<QToolButton*>(QStringLiteral("FollowedSeriesButton"));
    QVERIFY(show);
    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(view().page()->isVisible());
    auto* empty = view().page()->findChild<QLabel*>(QStringLiteral("FollowedSeriesEmpty"));
    QVERIFY(empty && empty->isVisible());
    QVERIFY(empty->text().contains(QStringLiteral("追剧")));
    QVERIFY(!pageButton("PlayFollowedSeries")->isEnabled());
    QTest::keyClick(view().seriesList(), Qt::Key_Escape);
    QVERIFY(!view().page()->isVisible());
}

void TestFollowed::followedSeriesShownAndPlayedWhereTheViewerIs()
{
    followShownAlbum();
    const QString first = window().episodes().playCode(0);
    const QString second = window().episodes().playCode(1);
    const QString third = window().episodes().playCode(2);
    // As a check would leave it: the third episode new, the check after failed.
    FollowedSeries entry = *window().history().followedSeries(kSampleAlbum);
    entry.newCodes = QStringList{third};
    entry.checkedAt = QDateTime::currentDateTimeUtc();
    entry.checkError = QStringLiteral("连接超时");
    window().history().follow(entry);
    // The first episode is finished and the second stopped halfway, at 30 of 60 seconds. That
    // gives progress 2 of 3 and makes the second the one to go on with, while the untouched third
    // keeps its badge.
    window().history().recordFinished(first, 60'000);
    window().history().recordPosition(second, 30'000, 60'000);
    // The entry was written past the checker, so its change signal is sent by hand for the view to
    // follow.
    Q_EMIT m_program->followed().followedChanged();

    QTest::keyClick(ui().episodeList, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(view().page()->isVisible());
    QVERIFY(view().seriesList()->hasFocus());
    QCOMPARE(view().model().rowCount(), 1);
    QCOMPARE(rowData(0, FollowedModel::ProgressRole).toString(), QStringLiteral("看到第2集 / 共3集"));
    QCOMPARE(rowData(0, FollowedModel::BadgeRole).toString(), QStringLiteral("1 集更新"));
    QCOMPARE(rowData(0, FollowedModel::CheckErrorRole).toString(), QStringLiteral("上次检查失败：连接超时"));
    // Just the start is compared, as the rest depends on when the test runs.
    QVERIFY(rowData(0, FollowedModel::LastWatchedRole).toString().startsWith(QStringLiteral("上次观看：")));
    // The badge and the failed check must also reach a screen reader, which gets this text and not
    // the painted row.
    const QString text = rowData(0, Qt::AccessibleTextRole).toString();
    QVERIFY(text.contains(QStringLiteral("1 集更新")) && text.contains(QStringLiteral("上次检查失败")));

    // Enter: the begun episode, where it stopped.
    SharedServer().clearRequests();
    QTest::keyClick(view().seriesList(), Qt::Key_Return);
    QVERIFY(!view().page()->isVisible());
    QVERIFY(waitForRequest(playerAddress(second)));
    QCOMPARE(window().session().nowPlaying().code, second);
}

void TestFollowed::unfollowAndMarkFromThePage()
{
    followShownAlbum();
    const QString third = window().episodes().playCode(2);
    FollowedSeries entry = *window().history().followedSeries(kSampleAlbum);
    entry.newCodes = QStringList{third};
    window().history().follow(entry);
    view().showPage(true);
    QCOMPARE(view().model().rowCount(), 1);
    // Within the series playing: the episodes before the one that plays.
    window().session().playChosenRow(1);
    QTest::mouseClick(pageButton("MarkEarlierWatched"), Qt::LeftButton);
    const WatchedEpisode* first = window().history().episode(window().episodes().playCode(0));
    QVERIFY(first && first->finished);
    const WatchedEpisode* second = window().history().episode(window().episodes().playCode(1));
    // Playing may already have given the second episode an entry, so either none or an unfinished
    // one will do.
    QVERIFY(!second || !second->finished);
    QVERIFY(!window().history().episode(third));

    // Removing the last series must empty the list and bring the hint back without the page being
    // reopened.
    QTest::mouseClick(pageButton("UnfollowSeries"), Qt::LeftButton);
    QCOMPARE(view().model().rowCount(), 0);
    QVERIFY(!window().history().followedSeries(kSampleAlbum));
    QVERIFY(view().page()->findChild<QLabel*>(QStringLiteral("FollowedSeriesEmpty"))->isVisible());
    QTest::mouseClick(pageButton("BackToEpisodes"), Qt::LeftButton);
    QCOMPARE(followButton()->text(), QStringLiteral("追剧"));
}

void TestFollowed::historyExportedAndImportedFromTheMenu()
{
    followShownAlbum();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("mine.json"));
    QString chosen = file;
    // A reference to the function the menu actions use to ask for a file. Assigning to it keeps a
    // dialog from opening and blocking the test.
    HistoryFileActions::ChooseFile& choose = HistoryFileActions::chooseFile();
    const HistoryFileActions::ChooseFile real = choose;
    // Returns the local by reference, so giving it another path later changes what the next import
    // reads.
    choose = [&chosen](QWidget*, bool) { return chosen; };
    auto* exportAction = m_form->findChild<QAction*>(QStringLiteral("ExportHistory"));
    auto* importAction = m_form->findChild<QAction*>(QStringLiteral("ImportHistory"));
    QVERIFY(exportAction && importAction);

    exportAction->trigger();
    QVERIFY(QFile::exists(file));
    // The count of recorded boxes goes up by one for each action, which shows that there was one
    // message and no more.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(m_boxes->boxes.last().text.contains(file));

    // Forgotten here, back from the file: the list's series followed again.
    window().history().unfollow(kSampleAlbum);
    importAction->trigger();
    QCOMPARE(m_boxes->boxes.size(), 2);
    QVERIFY2(m_boxes->boxes.last().text.startsWith(QStringLiteral("已导入：")), qPrintable(m_boxes->boxes.last().text));
    QVERIFY(window().history().followedSeries(kSampleAlbum));
    QCOMPARE(view().followAction()->text(), QStringLiteral("取消追剧"));

    // Not such a file: one message, nothing changed.
    chosen = dir.filePath(QStringLiteral("bad.json"));
    QFile bad(chosen);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Valid JSON, so the refusal comes from what the file says and not from a parse error. It is
    // closed before the import so that the text is on disk to be read.
    bad.write("{\"format\": \"korvani-history\", \"version\": 99}");
    bad.close();
    importAction->trigger();
    QCOMPARE(m_boxes->boxes.size(), 3);
    QVERIFY(m_boxes->boxes.last().text.startsWith(QStringLiteral("不是可以导入的观看记录文件")));
    // The refused import must leave the series from the earlier one in place.
    QVERIFY(window().history().followedSeries(kSampleAlbum));
    // The chooser outlives this test and the replacement refers to a local, so the real one goes
    // back before the end.
    choose = real;
}

KORVANI_WINDOW_TEST_MAIN(TestFollowed)
#include "tst_followed.moc"
