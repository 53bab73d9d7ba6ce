// A load while the window lives on: the window answers during a fetch, Esc
// and the strip's cancel button end a load without trace (and give back the
// list the load replaced, with the series playing on), a second press
// replaces the running load, a cancel after the listing takes the rows back
// and a row chosen then stands, and a fetch past its deadline fails with its
// own message.

#include "app/LoadIndicator.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"
#include "web/HttpTransport.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/socket.h>

using namespace korvani;
using namespace korvani::test;
using namespace std::chrono_literals;

namespace {

const QString kTrickle = QStringLiteral("http://www.videosite.example/albumplay/trickle.html");

// A page that never ends: its head, some episodes, then a byte every 50 ms
// until the client hangs up, which `hungUp` then tells.
CannedResponse tricklingPage(std::shared_ptr<std::atomic<bool>> hungUp)
{
    CannedResponse response;
    response.raw = [hungUp](int socket) {
        const QByteArray start = Gbk(AlbumPage(SampleEpisodes()));
        TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000000\r\n\r\n" +
                                             start);
        while (TestHttpServer::peerStillThere(socket, 50ms) && ::send(socket, " ", 1, MSG_NOSIGNAL) == 1) {
        }
        *hungUp = true;
    };
    return response;
}

} // namespace

class TestLoading : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void cancelEndsLoadWithoutTrace_data();
    void cancelEndsLoadWithoutTrace();
    void cancelGivesTheSeriesBack_data();
    void cancelGivesTheSeriesBack();
    void secondPressReplacesRunningLoad();
    void cancelAfterListingTakesTheLoadBack();
    void rowChosenBeforeTheFirstPlaysStands();
    void deadlineFailsTheLoad();

private:
    // Presses the button for the trickling page (or, not `typed`, loads it as
    // a channel page's link does) and waits until bytes arrive.
    void startTrickle(bool typed = true);
    // Loads the sample album and runs `act` once its rows are listed, before
    // the first of them plays.
    void loadActingBeforeTheFirstRowPlays(const std::function<void()>& act);

    std::shared_ptr<std::atomic<bool>> m_hungUp;
};

void TestLoading::init()
{
    prepareSite();
    m_hungUp = std::make_shared<std::atomic<bool>>(false);
    SharedServer().setPage(kTrickle, tricklingPage(m_hungUp));
    openWindow();
}

void TestLoading::cleanup()
{
    closeWindow();
}

void TestLoading::startTrickle(bool typed)
{
    auto* indicator = m_form->findChild<LoadIndicator*>();
    QVERIFY(indicator);
    if (typed) {
        ui().addressBox->setText(kTrickle);
        QTest::mouseClick(ui().playButton, Qt::LeftButton);
    } else {
        window().session().open(kTrickle);
    }
    QVERIFY(window().load().isRunning());
    QVERIFY(indicator->isVisible());
    // Bytes have arrived once the strip counts them.
    QTRY_VERIFY(!indicator->findChild<QLabel*>()->text().startsWith(QStringLiteral("正在读取 0 字节")));
}

void TestLoading::cancelEndsLoadWithoutTrace_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Esc") << true;
    QTest::newRow("the strip's cancel button") << false;
}

void TestLoading::cancelEndsLoadWithoutTrace()
{
    QFETCH(bool, byEscape);
    // The window answers while the page trickles in: a timer of the UI
    // thread keeps firing and the list keeps its place.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(10);
    const QRect listPlace = ui().episodeList->geometry();
    startTrickle();
    QTRY_VERIFY(ticks >= 20);
    QCOMPARE(ui().episodeList->geometry(), listPlace);

    QSignalSpy ended(m_form, &MainWindow::loadEnded);
    if (byEscape) {
        QTest::keyClick(ui().episodeList, Qt::Key_Escape);
    } else {
        auto* cancel = m_form->findChild<LoadIndicator*>()->findChild<QToolButton*>();
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    QCOMPARE(ended.size(), 1);
    QVERIFY(!window().load().isRunning());
    QVERIFY(!m_form->findChild<LoadIndicator*>()->isVisible());
    QTRY_VERIFY(*m_hungUp);
    awaitSentinel();
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestLoading::cancelGivesTheSeriesBack_data()
{
    // The box as it was before the load: the album's address, or the one
    // typed for the load.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("typed");
    QTest::newRow("Esc during the fetch of a link") << QStringLiteral("esc") << false;
    QTest::newRow("Esc during the fetch of a typed address") << QStringLiteral("esc") << true;
    QTest::newRow("the strip's cancel button") << QStringLiteral("button") << false;
    QTest::newRow("Esc after the listing, before its first row") << QStringLiteral("listed") << false;
}

void TestLoading::cancelGivesTheSeriesBack()
{
    QFETCH(QString, how);
    QFETCH(bool, typed);
    load(kSampleAlbum);
    // The second episode plays; the fifth row is selected.
    selectListRow(1);
    window().playSelectedRow();
    QVERIFY(waitForRequest(playerFor(1)));
    selectListRow(4);
    const QString caption = m_form->windowTitle();
    const QString playing = playerFor(1);
    const QString next = playerFor(2);
    SharedServer().clearRequests();

    QSignalSpy ended(m_form, &MainWindow::loadEnded);
    if (how == QLatin1String("listed")) {
        loadActingBeforeTheFirstRowPlays([this] { QTest::keyClick(ui().episodeList, Qt::Key_Escape); });
    } else {
        startTrickle(typed);
        QCOMPARE(ui().addressBox->text(), kTrickle);
        QCOMPARE(listRowCount(), 0);
        if (how == QLatin1String("esc"))
            QTest::keyClick(ui().episodeList, Qt::Key_Escape);
        else
            QTest::mouseClick(m_form->findChild<LoadIndicator*>()->findChild<QToolButton*>(), Qt::LeftButton);
        QCOMPARE(ended.size(), 1);
        QTRY_VERIFY(*m_hungUp);
    }
    // As the load's end is reported, all is back.
    QCOMPARE(listRowCount(), 6);
    QCOMPARE(ui().addressBox->text(), typed ? kTrickle : kSampleAlbum);
    QCOMPARE(selectedListRows(), QList<int>{4});
    QCOMPARE(window().session().playingRow(), std::optional<int>(1));
    QCOMPARE(m_form->windowTitle(), caption);
    QVERIFY(m_boxes->boxes.isEmpty());
    awaitSentinel();
    QCOMPARE(SharedServer().requestsFor(playerFor(0)).size(), 0);

    // The series plays on: the episode's end brings the next.
    window().session().playerEnded(65'000, QUrl(playing));
    QVERIFY(waitForRequest(next));
    QCOMPARE(window().session().playingRow(), std::optional<int>(2));
}

void TestLoading::secondPressReplacesRunningLoad()
{
    startTrickle();
    load(kSampleAlbum);
    QTRY_VERIFY(*m_hungUp);
    awaitSentinel();
    QCOMPARE(listTitles().size(), 6);
    QCOMPARE(listTitles().first(), SampleEpisodes().first().title);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestLoading::loadActingBeforeTheFirstRowPlays(const std::function<void()>& act)
{
    // A zero-time timer started as the rows go in falls due before the
    // load's own first-row timer, which starts once the listing is done.
    QTimer between;
    between.setSingleShot(true);
    between.setInterval(0);
    connect(&between, &QTimer::timeout, this, [&] {
        QVERIFY(window().load().isRunning());
        act();
    });
    const QMetaObject::Connection listed = connect(&window().load(), &EpisodeLoad::listed, &between,
                                                   qOverload<>(&QTimer::start));
    QSignalSpy ended(m_form, &MainWindow::loadEnded);
    ui().addressBox->setText(kSampleAlbum);
    QTest::mouseClick(ui().playButton, Qt::LeftButton);
    QTRY_COMPARE(ended.size(), 1);
    disconnect(listed);
    awaitSentinel();
    QCOMPARE(ended.size(), 1);
    QVERIFY(!window().load().isRunning());
}

void TestLoading::cancelAfterListingTakesTheLoadBack()
{
    loadActingBeforeTheFirstRowPlays([this] { QTest::keyClick(ui().episodeList, Qt::Key_Escape); });
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestLoading::rowChosenBeforeTheFirstPlaysStands()
{
    loadActingBeforeTheFirstRowPlays([this] {
        // Half-typed text in the box does not change what the load plays.
        ui().addressBox->setText(QStringLiteral("http://www.videosite.example/albu"));
        selectListRow(2);
        QTest::mouseDClick(ui().episodeList->viewport(), Qt::LeftButton, {},
                           listRowRect(2).center());
    });
    QCOMPARE(listRowCount(), 6);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ") + SampleEpisodes().at(2).title);
}

void TestLoading::deadlineFailsTheLoad()
{
    const TransportLimits saved = defaultTransportLimits();
    defaultTransportLimits().deadline = 700ms;
    load(kTrickle);
    defaultTransportLimits() = saved;
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Error);
    QVERIFY2(m_boxes->boxes.first().text.contains(QStringLiteral("加载超过时间上限")), qPrintable(m_boxes->boxes.first().text));
    QVERIFY(m_boxes->boxes.first().text.contains(kTrickle));
    QVERIFY(!window().load().isRunning());
}

KORVANI_WINDOW_TEST_MAIN(TestLoading)
#include "tst_loading.moc"
