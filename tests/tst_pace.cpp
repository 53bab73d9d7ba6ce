// Watching a series at one's own pace in the window, against the demo site's
// real player page and its 65-second clip: the card announcing the next
// episode and its two buttons, the question after three unattended episodes,
// the series' speed (kept for its episodes and across a restart, not for
// another album), and the opening and ending skipped.

#include "support/DemoSite.h"
#include "support/WindowAccess.h"
#include "support/WindowFixture.h"

#include "app/SeriesPaceActions.h"
#include "app/UpNextCard.h"
#include "episodes/PlayerAddress.h"
#include "watch/WatchSession.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineScript>

#include <algorithm>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/PaceDemo1.html");
const QString kOtherAlbum = QStringLiteral("http://www.videosite.example/albumplay/PaceDemo2.html");
// Eight episodes: seven play, and the eighth waits for the viewer.
const QString kLongAlbum = QStringLiteral("http://www.videosite.example/albumplay/PaceDemo6.html");
// Where the played stretch began: after a seek at the start, the seek's place.
const QString kPlayedFrom =
    QStringLiteral("(ranges => ranges.length ? ranges.start(ranges.length - 1) : -1)(document.querySelector('video').played)");

} // namespace

class TestPace : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { closeWindow(); }
    void cardAnnouncesTheNextEpisode();
    void fourthUnattendedEpisodeWaitsForTheViewer();
    void speedKeptForTheSeries();
    void openingAndEndingSkipped();
    void openingRefusedInTheSecondHalfAndUndone();

private:
    // Pauses the video at `seconds` and waits for its report from there.
    void pauseAt(double seconds);
    // Seeks the playing row to its end and waits for the next row's report.
    void endAndFollow(int row);
    UpNextCard* card() { return m_form->findChild<UpNextCard*>(QStringLiteral("UpNextCard")); }
    QPushButton* cardButton(const char* name) { return m_form->findChild<QPushButton*>(QLatin1String(name)); }
    QString cardText() { return card()->findChild<QLabel*>()->text(); }
    QAction* action(const char* name) { return m_form->findChild<QAction*>(QLatin1String(name)); }
};

void TestPace::init()
{
    prepareSite();
    SharedServer().setHandler(DemoSiteResponse);
    openWindow();
}

void TestPace::pauseAt(double seconds)
{
    // In a block: a page's top-level const is declared once.
    runInPlayer(QStringLiteral("{ const v = document.querySelector('video'); v.pause(); v.currentTime = %1; }").arg(seconds));
    const qint64 at = qRound64(seconds * 1000);
    QVERIFY(QTest::qWaitFor([&] { return window().session().video().positionMs == at && window().session().video().paused; }, 10000));
}

void TestPace::cardAnnouncesTheNextEpisode()
{
    load(kAlbum);
    QVERIFY(listRowCount() >= 3);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    QVERIFY(card()->isHidden());

    // In the last 10 s: announced, its buttons reachable with Tab and named.
    seekTo(56);
    QTRY_VERIFY_WITH_TIMEOUT(card()->isVisible(), 5000);
    QCOMPARE(cardText(), UpNextCard::kNextPrefix + listText(1));
    QCOMPARE(cardButton("UpNextPlay")->text(), QStringLiteral("立即播放"));
    QCOMPARE(cardButton("UpNextPlay")->accessibleName(), QStringLiteral("立即播放"));
    QCOMPARE(cardButton("UpNextCancel")->accessibleName(), QStringLiteral("取消"));
    // Reached from the list with Tab, and never given the focus by itself.
    ui().episodeList->setFocus();
    QVERIFY(QApplication::focusWidget() == ui().episodeList);
    for (int tab = 0; tab < 30 && QApplication::focusWidget() != cardButton("UpNextPlay"); ++tab)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cardButton("UpNextPlay"));
    QVERIFY(card()->geometry().intersects(ui().playerPane->geometry()));

    // 取消: the card goes, and the end plays nothing.
    QTest::mouseClick(cardButton("UpNextCancel"), Qt::LeftButton);
    QVERIFY(card()->isHidden());
    QSignalSpy ended(&window().progress(), &EpisodeProgress::episodeEnded);
    SharedServer().clearRequests();
    seekTo(64.5);
    QVERIFY(ended.wait(10000));
    awaitSentinel();
    QCOMPARE(SharedServer().requestsFor(playerFor(1)).size(), 0);
    QVERIFY(card()->isHidden());

    // Back before the card and into it again: a new end, announced again;
    // 立即播放 plays the next episode at once.
    seekTo(30);
    QTRY_VERIFY(window().session().videoPositionNow() < 40'000);
    seekTo(57);
    QTRY_VERIFY_WITH_TIMEOUT(card()->isVisible(), 5000);
    // Clicked as a viewer would, a moment after the card appears: with the
    // seek's fetches of the clip done, which would otherwise hold up any
    // page's first request in the web engine.
    QTRY_VERIFY_WITH_TIMEOUT(runInPlayer(QStringLiteral("document.querySelector('video').networkState")).toInt() == 1, 10000);
    QElapsedTimer sinceClick;
    sinceClick.start();
    QTest::mouseClick(cardButton("UpNextPlay"), Qt::LeftButton);
    QVERIFY(waitForRequest(playerFor(1), 5000));
    QVERIFY2(sinceClick.elapsed() < 500, qPrintable(QStringLiteral("%1 ms").arg(sinceClick.elapsed())));
    QVERIFY(card()->isHidden());
}

void TestPace::endAndFollow(int row)
{
    seekTo(64.5);
    QVERIFY2(waitForRequest(playerFor(row + 1)), qPrintable(QString::number(row + 1)));
    playUntilReported(row + 1);
}

void TestPace::fourthUnattendedEpisodeWaitsForTheViewer()
{
    load(kLongAlbum);
    QCOMPARE(window().episodes().rows().episodeRows().size(), 8);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    WatchSession& session = window().session();

    // Someone is there: a key in the list, a click in the window.
    endAndFollow(0);
    QCOMPARE(session.unattendedEpisodes(), 1);
    QTest::keyClick(ui().episodeList, Qt::Key_Shift);
    QCOMPARE(session.unattendedEpisodes(), 0);
    endAndFollow(1);
    QCOMPARE(session.unattendedEpisodes(), 1);
    QTest::mouseClick(ui().addressBox, Qt::LeftButton);
    QCOMPARE(session.unattendedEpisodes(), 0);
    // A key that a shortcut takes (跳到正在播放) never arrives as a press.
    endAndFollow(2);
    QCOMPARE(session.unattendedEpisodes(), 1);
    QTest::keyClick(ui().episodeList, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(session.unattendedEpisodes(), 0);

    // Rows 4, 5 and 6 begin by themselves, one after another's end.
    for (int row = 3; row < 6 && !QTest::currentTestFailed(); ++row)
        endAndFollow(row);
    QCOMPARE(session.unattendedEpisodes(), 3);
    SharedServer().clearRequests();
    QSignalSpy ended(&window().progress(), &EpisodeProgress::episodeEnded);
    seekTo(64.5);
    QVERIFY(ended.wait(10000));
    QTRY_VERIFY(card()->isVisible());
    QCOMPARE(cardText(), UpNextCard::kStillWatching);
    QCOMPARE(cardButton("UpNextPlay")->text(), QStringLiteral("继续播放"));
    awaitSentinel();
    QCOMPARE(SharedServer().requestsFor(playerFor(7)).size(), 0);

    QTest::mouseClick(cardButton("UpNextPlay"), Qt::LeftButton);
    QVERIFY(waitForRequest(playerFor(7), 1000));
    QVERIFY(card()->isHidden());
    QCOMPARE(session.unattendedEpisodes(), 0);
}

void TestPace::speedKeptForTheSeries()
{
    load(kAlbum);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    // Two steps faster, by the keys.
    QTest::keyClick(m_form, Qt::Key_BracketRight, Qt::ControlModifier);
    QTest::keyClick(m_form, Qt::Key_BracketRight, Qt::ControlModifier);
    QTRY_COMPARE(runInPlayer(QStringLiteral("document.querySelector('video').playbackRate")).toDouble(), 1.5);
    QVERIFY2(m_form->windowTitle().endsWith(QStringLiteral("（1.5×）")), qPrintable(m_form->windowTitle()));
    QVERIFY(action("Speed150")->isChecked());

    // A page cannot forge a change: an event of its own, a property of its own.
    runInPlayer(QStringLiteral("const v = document.querySelector('video');"
                               " Object.defineProperty(v, 'playbackRate', {get: () => 0.5, set: () => {}});"
                               " v.dispatchEvent(new Event('ratechange'));"));
    awaitSentinel();
    QCOMPARE(window().session().seriesSettings().rate, 1.5);

    // The next episode plays at it.
    seekTo(64.5);
    QVERIFY(waitForRequest(playerFor(1)));
    playUntilReported(1);
    const QString rate = QStringLiteral("[location.href, document.querySelector('video').playbackRate].join(' ')");
    QTRY_COMPARE(runInPlayer(rate).toString(), playerFor(1) + QStringLiteral(" 1.5"));

    // Changed in the site's own controls (a real change of the video's speed): kept.
    runInPlayer(QStringLiteral("document.querySelector('video').playbackRate = 1.25"));
    QTRY_COMPARE(window().session().seriesSettings().rate, 1.25);
    QTRY_VERIFY(m_form->windowTitle().endsWith(QStringLiteral("（1.25×）")));

    // After a restart, as it was left.
    closeWindow();
    m_boxes = std::make_unique<BoxRecorder>();
    openWindow();
    load(kAlbum);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    QTRY_COMPARE(runInPlayer(rate).toString(), playerFor(0) + QStringLiteral(" 1.25"));

    // Another album, at its own speed.
    load(kOtherAlbum);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    awaitSentinel();
    QCOMPARE(runInPlayer(rate).toString(), playerFor(0) + QStringLiteral(" 1"));
    QVERIFY(!m_form->windowTitle().contains(QStringLiteral("×")));
}

void TestPace::openingAndEndingSkipped()
{
    load(kAlbum);
    QVERIFY(listRowCount() >= 4);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    // The opening ends at 20 s.
    pauseAt(20);
    action("MarkIntroEnd")->trigger();
    QCOMPARE(action("MarkIntroEnd")->text(), QStringLiteral("片头到此结束（片头 0:20）"));

    // The next episode starts there.
    selectListRow(1);
    window().playSelectedRow();
    QVERIFY(waitForRequest(playerFor(1)));
    playUntilReported(1);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(runInPlayer(kPlayedFrom).toDouble() - 20) < 1, 10000);

    // The ending starts at 50 s: marked there, this episode has reached it.
    pauseAt(50);
    SharedServer().clearRequests();
    action("MarkOutroStart")->trigger();
    QVERIFY(waitForRequest(playerFor(2), 500));
    QVERIFY(listIndex(1).data(EpisodeListModel::WatchedRole).toBool());
    QCOMPARE(action("MarkOutroStart")->text(), QStringLiteral("片尾从此开始（片尾 0:50）"));

    // Playing into it: the next episode is requested on reaching 50 s.
    playUntilReported(2);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(runInPlayer(kPlayedFrom).toDouble() - 20) < 1, 10000);
    // Reports come once a second: one as it starts at 49.3 s, the next about
    // 50.3 s. The ending is met 0.7 s after the start, on time, not at the
    // next report.
    pauseAt(49.3);
    QTRY_VERIFY_WITH_TIMEOUT(runInPlayer(QStringLiteral("document.querySelector('video').networkState")).toInt() == 1, 10000);
    QElapsedTimer sincePlay;
    qint64 dueAfter = -1;
    connect(&window().session(), &WatchSession::playerDue, this, [&] { dueAfter = sincePlay.elapsed(); });
    sincePlay.start();
    runInPlayer(QStringLiteral("document.querySelector('video').play()"));
    QVERIFY(waitForRequest(playerFor(3), 5000));
    QVERIFY2(dueAfter >= 600 && dueAfter < 700 + 200, qPrintable(QStringLiteral("%1 ms").arg(dueAfter)));
    QVERIFY2(sincePlay.elapsed() < 700 + 500, qPrintable(QStringLiteral("%1 ms").arg(sincePlay.elapsed())));
    QVERIFY(listIndex(2).data(EpisodeListModel::WatchedRole).toBool());

    // 清除片头片尾: both gone.
    action("ClearIntroOutro")->trigger();
    QCOMPARE(action("MarkIntroEnd")->text(), QStringLiteral("片头到此结束"));
    QVERIFY(window().session().seriesSettings().isDefault());
}

void TestPace::openingRefusedInTheSecondHalfAndUndone()
{
    load(kAlbum);
    QVERIFY(waitForRequest(playerFor(0)));
    playUntilReported(0);
    WatchSession& session = window().session();
    QList<std::pair<QString, bool>> notes;
    connect(&session, &WatchSession::seriesNote, this,
            [&notes](const QString& text, bool canUndo) { notes.append({text, canUndo}); });

    // A slip of the key near the end of the 65-second clip: the key reaches
    // the session, which refuses and says why.
    pauseAt(62);
    QVERIFY(action("MarkIntroEnd")->isEnabled());
    action("MarkIntroEnd")->trigger();
    QCOMPARE(session.seriesSettings().introEndMs, -1);
    QCOMPARE(notes, (QList<std::pair<QString, bool>>{{QStringLiteral("片头只能标在前半集"), false}}));
    // The ending's key in the first half, likewise.
    pauseAt(20);
    QVERIFY(action("MarkOutroStart")->isEnabled());
    action("MarkOutroStart")->trigger();
    QCOMPARE(session.seriesSettings().outroStartMs, -1);
    QCOMPARE(notes.last(), std::make_pair(QStringLiteral("片尾只能标在后半集"), false));

    // In the first half: taken, and undone.
    action("MarkIntroEnd")->trigger();
    QCOMPARE(session.seriesSettings().introEndMs, 20'000);
    QCOMPARE(action("MarkIntroEnd")->text(), QStringLiteral("片头到此结束（片头 0:20）"));
    QCOMPARE(notes.last(), std::make_pair(QStringLiteral("片头到 0:20 结束"), true));
    session.undoSeriesChange();
    QVERIFY(session.seriesSettings().isDefault());
    QCOMPARE(action("MarkIntroEnd")->text(), QStringLiteral("片头到此结束"));
}

KORVANI_WINDOW_TEST_MAIN(TestPace)
#include "tst_pace.moc"
