// How long the UI thread is held during a load, served slowly enough that a
// fetch on the UI thread could not hide: the longest stretch between two
// ticks of a 1 ms timer, from the press of the button to the first row
// playing, beside the same figure for the idle window. The pages: the demo
// site's huge album (100,000 rows, the most one page lists) and large album
// (2,000 episodes, 4,000 rows), and a page of a million entries with empty
// titles and codes, where every row kept plays the same code. Also a key
// typed into the address box with twenty 1 MB recent addresses in the
// history file, beside twenty short ones. Moving the video into full screen
// or the small window and back holds it no longer than the pane's navigation
// to a player page does.

#include "DemoContent.h"
#include "app/BrowserPane.h"
#include "app/VideoWindows.h"
#include "history/History.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"
#include "watch/WatchSession.h"
#include "ui_MainWindow.h"

#include <QCompleter>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QWebEnginePage>

#include <functional>

#include <string_view>

#include <poll.h>
#include <sys/socket.h>

using namespace korvani;
using namespace korvani::test;

namespace {

// The body in eight pieces, 40 ms apart: the fetch alone takes some 300 ms.
CannedResponse slowly(const QByteArray& body)
{
    CannedResponse response;
    response.raw = [body](int socket) {
        TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: " +
                                             QByteArray::number(body.size()) + "\r\n\r\n");
        const qsizetype piece = body.size() / 8 + 1;
        for (qsizetype at = 0; at < body.size(); at += piece) {
            pollfd pfd{socket, POLLIN, 0};
            if (::poll(&pfd, 1, 40) != 0)
                return; // the client hung up
            TestHttpServer::writeAll(socket, body.mid(at, piece));
        }
    };
    return response;
}

// Runs a plain event loop until `sender` emits `signal`, at most for
// `timeoutMs`; true when the signal came.
template <typename Sender, typename Signal>
bool runEventLoopUntil(const Sender* sender, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    bool emitted = false;
    QObject::connect(sender, signal, &loop, [&] {
        emitted = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return emitted;
}

// The history file as another program may have left it: twenty recent
// addresses of `length` characters each, with titles as long.
bool plantRecentAddresses(int length)
{
    {
        History made(History::defaultPath());
    }
    const QString connection = QStringLiteral("planting");
    bool planted = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(History::defaultPath());
        planted = db.open() && db.transaction();
        {
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO addresses(address, title, last_used) VALUES(?, ?, ?)"));
            for (int i = 0; planted && i < 20; ++i) {
                const QString head = QStringLiteral("http://www.videosite.example/albumplay/%1").arg(i);
                insert.bindValue(0, head + QString(length - head.size(), QLatin1Char('a')));
                insert.bindValue(1, QString(length, QChar(0x4e00)));
                insert.bindValue(2, qint64(1700000000000) + i);
                planted = insert.exec();
            }
        }
        planted = planted && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return planted;
}

// The longest stretch between two ticks of a 1 ms timer, from its making or
// the last restart().
class TickGaps {
public:
    TickGaps()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_ticker.start(1);
    }

    void restart()
    {
        m_longest = 0;
        m_last = m_clock.nsecsElapsed();
    }
    void stop() { m_ticker.stop(); }
    double longestMs() const { return static_cast<double>(m_longest) / 1e6; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    const QTimer* ticker() const { return &m_ticker; }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace

class TestResponsiveness : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { closeWindow(); }
    void longestBlockDuringLoad_data();
    void longestBlockDuringLoad();
    void keystrokeWithLongRecentAddresses();
    void movingTheVideoHoldsNoLongerThanNavigating();
};

void TestResponsiveness::longestBlockDuringLoad_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("boundMs");
    const auto demoPage = [](const char* name, std::string_view address, int rows) {
        QTest::newRow(name)
            << QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))
            << QByteArray::fromStdString(demo::ServeAddress(address).body) << rows
            // The goal is one frame (16 ms); the bound leaves room for a busy
            // test machine, and a fetch on the UI thread would take ten times more.
            << 100.0;
    };
    demoPage("huge album", demo::kHugeAlbumAddress, 100'000);
    demoPage("large album", demo::kLargeAlbumAddress, 4000);
    // 21 MB; the rows past the bound are never kept. No row differs from
    // another, so every row goes with whatever the first one's play touches
    // (that alone held the window 40-80 ms), and 100,000 rows are listed at
    // once (a tree view's layout of them held it 16-26 ms): 5-10 ms here.
    // tst_episodelistmodel guards both without a clock; the bound is the
    // large album's, for a busy machine and a sanitizer's build.
    QTest::newRow("a million empty rows") << QStringLiteral("http://www.videosite.example/albumplay/EmptyRows.html")
                                          << QByteArray("iid:,title:\"\"icode:\"\"").repeated(1'000'000) << 100'000
                                          << 100.0;
}

void TestResponsiveness::longestBlockDuringLoad()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, page);
    QFETCH(int, rows);
    QFETCH(double, boundMs);
    prepareSite();
    SharedServer().setPage(address, slowly(page));
    openWindow();

    ui().addressBox->setText(address);
    TickGaps gaps;
    // What the idle window (its panes, the offscreen platform, the machine)
    // costs the same timer, for comparison: here time itself is what is
    // measured, over a fixed window of 400 ms with nothing else to wait for.
    // A plain event loop, not QTest::qWait: that sleeps 10 ms between its
    // rounds of events, and the sleeps would be measured as blocks.
    QEventLoop idle;
    QTimer::singleShot(400, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleMs = gaps.longestMs();
    gaps.restart();
    // The load ends at the earliest a turn after the click, so the loop is
    // running by then.
    QTest::mouseClick(ui().playButton, Qt::LeftButton);
    QVERIFY(runEventLoopUntil(m_form, &MainWindow::loadEnded, 30000));
    // The load ends inside the turn that plays the first row: only the next
    // tick measures that turn.
    QVERIFY(runEventLoopUntil(gaps.ticker(), &QTimer::timeout, 1000));
    gaps.stop();
    const qint64 whole = gaps.elapsedMs() - 400;
    QCOMPARE(listRowCount(), rows);
    QVERIFY(m_boxes->boxes.isEmpty());

    const double longestMs = gaps.longestMs();
    qInfo("load of about %lld ms; longest stretch without a tick: %.1f ms (idle window: %.1f ms)",
          static_cast<long long>(whole), longestMs, idleMs);
    QVERIFY2(longestMs < boundMs, qPrintable(QStringLiteral("%1 ms").arg(longestMs)));
}

void TestResponsiveness::keystrokeWithLongRecentAddresses()
{
    // A key typed into the address box while it offers the recent addresses,
    // timed with twenty short ones and with twenty of 1 MB.
    QList<double> keystrokeMs;
    for (const int length : {60, 1024 * 1024}) {
        prepareSite();
        QVERIFY(plantRecentAddresses(length));
        openWindow();
        QCompleter* completer = ui().addressBox->completer();
        QVERIFY(completer); // offered by the time the window's show-time tasks end
        ui().addressBox->setFocus();
        QElapsedTimer clock;
        clock.start();
        QTest::keyClicks(ui().addressBox, QStringLiteral("h"));
        QCoreApplication::processEvents();
        keystrokeMs.append(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        closeWindow();
    }
    qInfo("a keystroke: %.1f ms with short recent addresses, %.1f ms with long ones", keystrokeMs[0], keystrokeMs[1]);
    QVERIFY2(keystrokeMs[1] - keystrokeMs[0] < 16, qPrintable(QStringLiteral("%1 ms").arg(keystrokeMs[1])));
}

void TestResponsiveness::movingTheVideoHoldsNoLongerThanNavigating()
{
    // The longest stretch without a tick of a 1 ms timer while the video's
    // page moves into full screen or the small window and back, beside the
    // same while the pane navigates to the next player page.
    prepareSite();
    openWindow();
    load(kSampleAlbum);
    QTRY_VERIFY(window().session().player().hasEpisode());
    BrowserPane* player = ui().playerPane;
    QWebEnginePage* page = player->page();
    QTRY_VERIFY(!page->isLoading());
    auto* videos = player->findChild<VideoWindows*>();
    QVERIFY(videos);

    TickGaps gaps;
    // Each step, then a plain event loop (not qWait, whose sleeps would be
    // measured) until `done` or for `settleMs`.
    const auto measure = [&](const std::function<void()>& step, int settleMs) {
        QEventLoop settle;
        QTimer::singleShot(settleMs, &settle, &QEventLoop::quit);
        gaps.restart();
        step();
        settle.exec();
        return gaps.longestMs();
    };
    const QUrl playerPage = page->url();
    double navigating = 0;
    for (int i = 0; i < 3; ++i) {
        navigating = std::max(navigating, measure([&] { player->navigate(playerPage); }, 600));
        QTRY_VERIFY(!page->isLoading());
    }
    double moving = 0;
    for (int i = 0; i < 3; ++i) {
        moving = std::max(moving, measure([&] { videos->toggleFullScreen(); }, 300));
        QVERIFY(videos->fullScreenWindow());
        moving = std::max(moving, measure([&] { videos->toggleFullScreen(); }, 300));
        QVERIFY(!videos->window());
        moving = std::max(moving, measure([&] { videos->toggleSmallWindow(); }, 300));
        QVERIFY(videos->smallWindow());
        moving = std::max(moving, measure([&] { videos->toggleSmallWindow(); }, 300));
        QVERIFY(!videos->window());
    }
    gaps.stop();
    qInfo("longest stretch without a tick: %.1f ms moving the video, %.1f ms navigating the pane", moving, navigating);
    // Room for a busy machine: the same order, not the same figure, and
    // anything within one frame (16 ms) is as good as no hold at all.
    QVERIFY2(moving <= std::max(navigating * 1.5, 16.0), qPrintable(QStringLiteral("%1 ms against %2 ms").arg(moving).arg(navigating)));
    QVERIFY(m_boxes->boxes.isEmpty());
}

KORVANI_WINDOW_TEST_MAIN(TestResponsiveness)
#include "tst_responsiveness.moc"
