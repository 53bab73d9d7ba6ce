// Watching a series in the window, against the demo site's real player page:
// the next episode follows an ended one, watched rows are marked, a stopped
// episode continues where it stopped, 继续观看 and 清除观看记录.

#include "support/DemoSite.h"
#include "support/WindowAccess.h"
#include "support/WindowFixture.h"

#include "watch/PlaybackSettings.h"
#include "episodes/PlayerAddress.h"
#include "ui_MainWindow.h"

#include <QCompleter>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QWebEngineScript>

#include <algorithm>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/SeriesDemo1.html");
const QString kPlayingPrefix = QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ");

} // namespace

class TestSeries : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { closeWindow(); }
    void nextEpisodeFollowsAnEndedOne();
    void nothingFollows_data();
    void nothingFollows();
    void stoppedEpisodeContinuesAndIsMarked();
    void continueWatchingPlaysTheLastRow();
    void clearingAsksFirst();

private:
};

void TestSeries::init()
{
    prepareSite();
    SharedServer().setHandler(DemoSiteResponse);
    openWindow();
}

void TestSeries::nextEpisodeFollowsAnEndedOne()
{
    load(kAlbum);
    QVERIFY(listRowCount() >= 3);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    SharedServer().clearRequests();

    QSignalSpy ended(&window().watcher(), &PlaybackWatcher::ended);
    seekTo(64.5);
    QVERIFY(ended.wait(10000));
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QVERIFY(waitForRequest(playerFor(1)));
    QVERIFY2(sinceEnd.elapsed() < 500, qPrintable(QStringLiteral("%1 ms").arg(sinceEnd.elapsed())));
    QCOMPARE(m_form->windowTitle(), kPlayingPrefix + listText(1));
    QCOMPARE(ui().episodeList->selectionModel()->selectedRows().value(0).row(), 1);
    // Only the next one: the row after it waits for its own end.
    awaitSentinel();
    QCOMPARE(SharedServer().requestsFor(playerFor(2)).size(), 0);
    // The ended one counts as watched.
    QVERIFY(listIndex(0).data(EpisodeListModel::WatchedRole).toBool());
}

void TestSeries::nothingFollows_data()
{
    // The album lists its episodes twice: the title rows, then the kw rows.
    QTest::addColumn<QString>("playing");
    QTest::newRow("after the last row") << QStringLiteral("last row");
    QTest::newRow("after the last episode's title row") << QStringLiteral("last title row");
    QTest::newRow("turned off in the menu") << QStringLiteral("off");
}

void TestSeries::nothingFollows()
{
    QFETCH(QString, playing);
    load(kAlbum);
    QVERIFY(waitForRequest(playerFor(0)));
    const QList<qint32>& episodes = window().episodes().rows().episodeRows();
    QCOMPARE(int(episodes.size()) * 2, listRowCount());
    int row = 0;
    if (playing == QLatin1String("off")) {
        window().autoNextAction()->trigger();
        QVERIFY(!window().autoNextAction()->isChecked());
        QVERIFY(!PlaybackSettings().autoNext()); // remembered
    } else {
        row = playing == QLatin1String("last row") ? listRowCount() - 1 : episodes.last();
        // The first row still playing while the last one loads.
        playUntilReported(0);
        ui().episodeList->selectionModel()->setCurrentIndex(listIndex(row),
                                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window().playSelectedRow();
        QVERIFY(waitForRequest(playerFor(row)));
    }
    playUntilReported(row);
    const QString caption = m_form->windowTitle();
    QSignalSpy ended(&window().progress(), &EpisodeProgress::episodeEnded);
    SharedServer().clearRequests();
    seekTo(64.5);
    QVERIFY(ended.wait(10000));
    // The next row would play on the turn after the end.
    awaitSentinel();
    for (const RecordedRequest& request : SharedServer().requests())
        QVERIFY2(!request.url.contains(QStringLiteral("popplayer")), qPrintable(request.url));
    QCOMPARE(m_form->windowTitle(), caption);
}

void TestSeries::stoppedEpisodeContinuesAndIsMarked()
{
    load(kAlbum);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    // Begun, not watched: that takes its end.
    QVERIFY(listIndex(0).data(EpisodeListModel::SeenRole).toBool());
    QVERIFY(!listIndex(0).data(EpisodeListModel::WatchedRole).toBool());
    QVERIFY(!listIndex(1).data(EpisodeListModel::SeenRole).toBool());
    QCOMPARE(listIndex(1).data(Qt::ToolTipRole).toString(), listText(1));
    // Paused first: playing on while the seek's report travels would move
    // the position past the one checked below.
    QSignalSpy progress(&window().watcher(), &PlaybackWatcher::progressed);
    runInPlayer(QStringLiteral("const video = document.querySelector('video'); video.pause(); video.currentTime = 25;"));
    QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last().at(0).toLongLong() == 25'000; }, 10000));

    // Another episode: the one before is saved where it stopped.
    ui().episodeList->selectionModel()->setCurrentIndex(listIndex(1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window().playSelectedRow();
    QVERIFY(waitForRequest(playerFor(1)));
    const qint64 saved = window().history().episode(window().episodes().playCode(0))->positionMs;
    QVERIFY2(saved >= 25'000 && saved < 26'000, qPrintable(QString::number(saved)));
    QVERIFY(listIndex(0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("看到 0:25 / ")));
    QVERIFY(listIndex(0).data(EpisodeListModel::ProgressRole).isValid());

    // A restart of the window: marked, and continued within a second of it.
    closeWindow();
    m_boxes = std::make_unique<BoxRecorder>();
    openWindow();
    load(kAlbum);
    QVERIFY(listIndex(0).data(EpisodeListModel::ProgressRole).isValid());
    QVERIFY(!listIndex(0).data(EpisodeListModel::WatchedRole).toBool());
    QVERIFY(listIndex(1).data(EpisodeListModel::SeenRole).toBool());
    QVERIFY(!listIndex(2).data(EpisodeListModel::SeenRole).toBool());
    playUntilReported(0);
    // Where its playing began, not where it is by now.
    const QString playedFrom = QStringLiteral("(ranges => ranges.length ? ranges.start(ranges.length - 1) : -1)(document.querySelector('video').played)");
    QVERIFY(QTest::qWaitFor([&] { return qAbs(runInPlayer(playedFrom).toDouble() * 1000 - saved) < 1000; }, 10000));
}

void TestSeries::continueWatchingPlaysTheLastRow()
{
    load(kAlbum);
    QVERIFY(waitForRequest(playerFor(0)));
    ui().episodeList->selectionModel()->setCurrentIndex(listIndex(2), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window().playSelectedRow();
    QVERIFY(waitForRequest(playerFor(2)));
    const QString third = playerFor(2);
    const QString thirdTitle = listText(2);
    // After a restart, with nothing in the box.
    closeWindow();
    m_boxes = std::make_unique<BoxRecorder>();
    openWindow();
    QCOMPARE(ui().addressBox->text(), QString());
    QSignalSpy ended(&window().load(), &EpisodeLoad::ended);
    window().continueAction()->trigger();
    QCOMPARE(ui().addressBox->text(), kAlbum);
    QVERIFY(ended.wait(20000));
    QVERIFY(waitForRequest(third));
    QCOMPARE(m_form->windowTitle(), kPlayingPrefix + thirdTitle);
    // Offered in the address box, newest first.
    QCOMPARE(ui().addressBox->completer()->model()->index(0, 0).data(Qt::UserRole + 1).toString(), kAlbum);
}

void TestSeries::clearingAsksFirst()
{
    load(kAlbum);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    QVERIFY(listIndex(0).data(EpisodeListModel::SeenRole).toBool());

    m_boxes->answerOk = false;
    window().clearHistoryAction()->trigger();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::YesNo);
    QVERIFY(listIndex(0).data(EpisodeListModel::SeenRole).toBool());

    m_boxes->answerOk = true;
    window().clearHistoryAction()->trigger();
    QVERIFY(!listIndex(0).data(EpisodeListModel::SeenRole).toBool());
    QVERIFY(window().history().recentAddresses().isEmpty());
    QCOMPARE(ui().addressBox->completer()->model()->rowCount(), 0);
}

KORVANI_WINDOW_TEST_MAIN(TestSeries)
#include "tst_series.moc"
