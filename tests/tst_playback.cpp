// The player pane's watcher against the demo site's real player page: the
// clip's end, position and state are reported, a saved position is continued
// from and 从头播放 starts over, the session's commands reach the video, and
// nothing a page script does can pass for a report.

#include "support/DemoSite.h"
#include "support/WindowHarness.h"

#include "app/PlaybackWatcher.h"
#include "app/pages/PlayerPage.h"

#include <QSignalSpy>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kPlayerAddress =
    QStringLiteral("http://www.videosite.example/programs/view/popplayer.action?iid_code=Ep1Code&playTimePos=0");

QVariant runInPage(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning() << "no answer from" << script;
    return result;
}

} // namespace

class TestPlayback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void reportsPositionAndTheClipsEnd();
    void pageScriptCannotForgeReports();
    void continuesFromSavedPositionAndStartsOver();
    void positionNearTheRealEndPlaysFromStart();
    void commandsReachTheVideoAndItsStateIsReported();

private:
    void loadPlayer(qint64 resumeMs);
    // Waits for a report whose position satisfies `accept`.
    bool waitForPosition(const std::function<bool(qint64)>& accept);

    std::unique_ptr<QWebEngineView> m_view;
    PlayerPage* m_page = nullptr;
    PlaybackWatcher* m_watcher = nullptr;
    std::unique_ptr<QSignalSpy> m_progress;
    std::unique_ptr<QSignalSpy> m_ended;
    std::unique_ptr<QSignalSpy> m_state;
};

void TestPlayback::initTestCase()
{
    SharedServer().setHandler(DemoSiteResponse);
}

void TestPlayback::init()
{
    m_view = std::make_unique<QWebEngineView>();
    m_page = new PlayerPage(m_view.get());
    m_view->setPage(m_page);
    m_watcher = new PlaybackWatcher(m_page);
    m_progress = std::make_unique<QSignalSpy>(m_watcher, &PlaybackWatcher::progressed);
    m_ended = std::make_unique<QSignalSpy>(m_watcher, &PlaybackWatcher::ended);
    m_state = std::make_unique<QSignalSpy>(m_watcher, &PlaybackWatcher::stateReported);
    m_view->resize(640, 360);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestPlayback::cleanup()
{
    m_progress.reset();
    m_ended.reset();
    m_state.reset();
    m_view.reset();
}

void TestPlayback::loadPlayer(qint64 resumeMs)
{
    m_watcher->setResumePosition(resumeMs);
    QSignalSpy loaded(m_page, &QWebEnginePage::loadFinished);
    m_page->load(QUrl(kPlayerAddress));
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().at(0).toBool());
}

bool TestPlayback::waitForPosition(const std::function<bool(qint64)>& accept)
{
    int seen = 0;
    return QTest::qWaitFor(
        [&] {
            for (; seen < m_progress->size(); ++seen) {
                if (accept(m_progress->at(seen).at(0).toLongLong()))
                    return true;
            }
            return false;
        },
        20000);
}

void TestPlayback::reportsPositionAndTheClipsEnd()
{
    loadPlayer(0);
    // Playing from the start, and reported.
    QVERIFY(waitForPosition([](qint64 ms) { return ms > 0 && ms < 10'000; }));
    const qint64 duration = m_progress->last().at(1).toLongLong();
    QVERIFY2(duration >= 60'000, qPrintable(QString::number(duration)));
    QVERIFY(m_ended->isEmpty());
    // The page plays it once: near its end it ends, and says so.
    runInPage(m_page, QStringLiteral("document.querySelector('video').currentTime = %1").arg(duration / 1000.0 - 1));
    QVERIFY(m_ended->wait(10000));
    QCOMPARE(m_ended->size(), 1);
    QVERIFY(qAbs(m_ended->first().at(0).toLongLong() - duration) < 1000);
    QCOMPARE(m_ended->first().at(1).toUrl(), QUrl(kPlayerAddress));
    QCOMPARE(m_progress->last().at(2).toUrl(), QUrl(kPlayerAddress));
}

void TestPlayback::pageScriptCannotForgeReports()
{
    loadPlayer(0);
    QVERIFY(waitForPosition([](qint64 ms) { return ms > 0; }));
    runInPage(m_page, QStringLiteral("document.querySelector('video').pause()"));
    QTRY_VERIFY(runInPage(m_page, QStringLiteral("document.querySelector('video').paused")).toBool());
    // The pause's own report has come once a report of the seek below comes.
    runInPage(m_page, QStringLiteral("document.querySelector('video').currentTime = 20"));
    QVERIFY(waitForPosition([](qint64 ms) { return ms == 20'000; }));
    // The seek's last report is its end's ('seeked'); its time update may come first.
    QTRY_VERIFY(std::any_of(m_state->cbegin(), m_state->cend(), [](const QList<QVariant>& report) {
        return report.at(1).toBool() && report.at(0).value<VideoState>().positionMs == 20'000;
    }));
    m_progress->clear();
    m_state->clear();

    // Everything a page can try from its own world.
    const QString forgeries = QStringLiteral(R"(
        (() => {
            const video = document.querySelector('video');
            for (const type of ['ended', 'timeupdate', 'pause', 'seeked', 'loadedmetadata', 'play', 'ratechange',
                                'volumechange', 'durationchange'])
                video.dispatchEvent(new Event(type));
            window.dispatchEvent(new Event('ended'));
            const found = [typeof qt, typeof QWebChannel];
            try { qt.webChannelTransport.send(JSON.stringify({type: 6, object: 'korvaniPlayback', method: 'ended', args: [1]})); } catch (e) {}
            try { qt.webChannelTransport.send(JSON.stringify({type: 6, object: 'korvaniPlayback', method: 'state', args: [1, 2, false, 1, 1, true, location.href]})); } catch (e) {}
            return found.join(',');
        })()
    )");
    QCOMPARE(runInPage(m_page, forgeries).toString(), QStringLiteral("undefined,undefined"));
    // The next real report comes after anything the forgeries set off.
    runInPage(m_page, QStringLiteral("document.querySelector('video').currentTime = 3"));
    QVERIFY(waitForPosition([](qint64 ms) { return ms == 3'000; }));
    // The seek may be reported twice (its time update and its end); a forged
    // report would carry the paused position, 20 s.
    for (const QList<QVariant>& report : std::as_const(*m_progress))
        QCOMPARE(report.at(0).toLongLong(), 3'000);
    // Nor a state report: the paused video has nothing else to say.
    QVERIFY(!m_state->isEmpty());
    for (const QList<QVariant>& report : std::as_const(*m_state))
        QCOMPARE(report.at(0).value<VideoState>().positionMs, 3'000);
    QVERIFY(m_ended->isEmpty());
}

void TestPlayback::continuesFromSavedPositionAndStartsOver()
{
    loadPlayer(25'000);
    QVERIFY(waitForPosition([](qint64 ms) { return ms >= 25'000 && ms < 27'000; }));
    for (const auto& report : *m_progress)
        QVERIFY2(report.at(0).toLongLong() >= 25'000, "played from the start before continuing");
    // The notice is the last thing in the page; its button is at its right end.
    const QVariantList rect =
        runInPage(m_page, QStringLiteral("(r => [r.right, r.top + r.height / 2])(document.body.lastElementChild.getBoundingClientRect())"))
            .toList();
    QCOMPARE(rect.size(), 2);
    m_progress->clear();
    QTest::mouseClick(m_view->focusProxy(), Qt::LeftButton, {}, QPoint(rect.at(0).toInt() - 12, rect.at(1).toInt()));
    QVERIFY(waitForPosition([](qint64 ms) { return ms < 2'000; }));
    QVERIFY(runInPage(m_page, QStringLiteral("document.querySelector('video').currentTime")).toDouble() < 5);
}

void TestPlayback::positionNearTheRealEndPlaysFromStart()
{
    // Saved against a longer duration than the clip really has: the page's
    // own duration decides.
    loadPlayer(50'000);
    QVERIFY(waitForPosition([](qint64 ms) { return ms > 0; }));
    QVERIFY2(m_progress->last().at(0).toLongLong() < 10'000, "continued too near the end");
    QCOMPARE(runInPage(m_page, QStringLiteral("document.body.lastElementChild.tagName")).toString(), QStringLiteral("DIV"));
    QCOMPARE(runInPage(m_page, QStringLiteral("document.body.lastElementChild.className")).toString(), QStringLiteral("code"));
}

void TestPlayback::commandsReachTheVideoAndItsStateIsReported()
{
    loadPlayer(0);
    // Waits for a state report of this page that satisfies `accept`.
    const auto waitForState = [this](const std::function<bool(const VideoState&, bool)>& accept) {
        int seen = 0;
        return QTest::qWaitFor(
            [&] {
                for (; seen < m_state->size(); ++seen) {
                    const QList<QVariant>& report = m_state->at(seen);
                    if (report.at(2).toUrl() == QUrl(kPlayerAddress) && accept(report.at(0).value<VideoState>(), report.at(1).toBool()))
                        return true;
                }
                return false;
            },
            20000);
    };
    QVERIFY(waitForState([](const VideoState& state, bool) { return !state.paused && state.durationMs >= 60'000; }));
    const auto inPage = [this](const char* expression) { return runInPage(m_page, QString::fromLatin1(expression)); };

    m_watcher->command({VideoCommand::Pause, 0});
    QVERIFY(waitForState([](const VideoState& state, bool) { return state.paused; }));
    QVERIFY(inPage("document.querySelector('video').paused").toBool());

    m_watcher->command({VideoCommand::Seek, 30'000});
    QVERIFY(waitForState([](const VideoState& state, bool seeked) { return seeked && state.positionMs == 30'000; }));
    QCOMPARE(inPage("document.querySelector('video').currentTime").toDouble(), 30.0);

    m_watcher->command({VideoCommand::Rate, 2});
    QVERIFY(waitForState([](const VideoState& state, bool) { return state.rate == 2; }));
    m_watcher->command({VideoCommand::Volume, 0.25});
    QVERIFY(waitForState([](const VideoState& state, bool) { return state.volume == 0.25; }));

    m_watcher->command({VideoCommand::Play, 0});
    QVERIFY(waitForState([](const VideoState& state, bool) { return !state.paused; }));
    QCOMPARE(inPage("document.querySelector('video').playbackRate").toDouble(), 2.0);
}

KORVANI_WINDOW_TEST_MAIN(TestPlayback)
#include "tst_playback.moc"
