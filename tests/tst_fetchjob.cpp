// Fetching off the UI thread: results arrive on the job's thread, the event
// loop keeps running meanwhile, progress is reported, and a cancelled or
// destroyed job ends its transfer at once and is never heard from again.

#include "common/SystemError.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"
#include "web/FetchJob.h"
#include "web/HttpTransport.h"
#include "web/PageRequest.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

using namespace korvani;
using namespace korvani::test;
using namespace std::chrono_literals;

namespace {

// Runs FetchJob against a local server whose responses are scripted down to the single byte, so
// slow, endless and oversized transfers can be produced at will. A test sets its pages, attaches a
// JobRecorder before calling start, then runs the event loop until an outcome arrives. The server
// is shared by the whole class and its pages are reset before each test. To show that nothing more
// arrives, the tests fetch this sentinel page with a fresh job and look again at what was recorded
// once it is in.
const QString kSentinel = QStringLiteral("http://www.videosite.example/sentinel.html");

// The steady clock does not jump when the system time is set, and its readings can be compared
// between threads, as the hang-up test does with the peer's time and its own.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a slow peer saw of its client.
struct PeerLog {
    // Atomic because the server's side writes them while the test polls. hungUp is the flag to
    // wait for; the time counts only once it is true.
    std::atomic<bool> hungUp{false};
    std::atomic<qint64> hungUpAtNs{0};
};

// Builds the response head for a body of the given length. A negative length means the size is not
// announced, and the body must then be sent in chunks.
QByteArray headFor(qint64 length)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
    head += length >= 0 ? "Content-Length: " + QByteArray::number(length) + "\r\n" : "Transfer-Encoding: chunked\r\n";
    return head + "\r\n";
}

// Waits up to `interval` for the client; false once it has hung up.
// Sends its head and `first` at once, then one byte every `interval` until
// the client hangs up: it never finishes and never stalls long enough for
// the stall limit. A zero interval sends nothing more.
CannedResponse endlessBody(std::shared_ptr<PeerLog> log, std::chrono::milliseconds interval,
                           const QByteArray& first = QByteArray(64, 'a'))
{
    CannedResponse response;
    // The log is captured as a shared pointer, so it lives as long as the response does, even
    // after the test that made it has returned.
    response.raw = [log, interval, first](int socket) {
        // Announces ten million bytes and sends far fewer, so the client cannot take the body for
        // complete.
        TestHttpServer::writeAll(socket, headFor(10 * 1000 * 1000) + first);
        // With a zero interval the peer still has to look for the hang-up, so it polls every 100
        // ms without sending.
        const auto wait = interval.count() > 0 ? interval : 100ms;
        while (TestHttpServer::peerStillThere(socket, wait)) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error. Without it SIGPIPE
            // would end the whole test process.
            if (interval.count() > 0 && ::send(socket, "x", 1, MSG_NOSIGNAL) != 1)
                break;
        }
        // The time is stored before the flag, so whoever sees hungUp set also reads a valid time.
        log->hungUpAtNs = nowNs();
        log->hungUp = true;
    };
    return response;
}

// The body in `pieces`, `gap` apart, with or without Content-Length.
CannedResponse slowBody(const QList<QByteArray>& pieces, std::chrono::milliseconds gap, bool announceLength)
{
    CannedResponse response;
    response.raw = [pieces, gap, announceLength](int socket) {
        // The length has to be known before the first byte goes out, because it belongs in the
        // head.
        qint64 length = 0;
        for (const QByteArray& piece : pieces)
            length += piece.size();
        TestHttpServer::writeAll(socket, headFor(announceLength ? length : -1));
        for (const QByteArray& piece : pieces) {
            // The gap comes before each piece, the first included, so ten pieces 60 ms apart take
            // at least 600 ms. A client that has gone ends the sending early.
            if (!TestHttpServer::peerStillThere(socket, gap))
                return;
            // A chunk is its size in hexadecimal, a line break, the data and another line break: a
            // piece of 1000 bytes starts with 3e8.
            TestHttpServer::writeAll(socket, announceLength ? piece
                                                            : QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        }
        // The chunk of size zero marks the end of a chunked body; without it the client would see
        // the transfer as cut off.
        if (!announceLength)
            TestHttpServer::writeAll(socket, "0\r\n\r\n");
    };
    return response;
}

// A negative maxBodyBytes keeps the default cap, while 0 would be a real cap of no bytes.
TransportLimits limitsWith(std::chrono::milliseconds deadline, std::int64_t maxBodyBytes = -1)
{
    TransportLimits limits;
    limits.deadline = deadline;
    if (maxBodyBytes >= 0)
        limits.maxBodyBytes = maxBodyBytes;
    return limits;
}

// Every signal of one job, in order.
struct JobRecorder {
    // Build it before calling start, because a spy records only what is emitted after it is
    // attached.
    explicit JobRecorder(FetchJob& job)
        : progress(&job, &FetchJob::progress), succeeded(&job, &FetchJob::succeeded), failed(&job, &FetchJob::failed)
    {
    }
    // Tests wait on this sum rather than on succeeded alone, so an unexpected failure ends the
    // wait at once instead of running into the timeout. It adds up over repeated starts of the
    // same job.
    qsizetype outcomes() const { return succeeded.count() + failed.count(); }
    QSignalSpy progress;
    QSignalSpy succeeded;
    QSignalSpy failed;
};

} // namespace

class TestFetchJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void deliversDecodedTextOnItsThread_data();
    void deliversDecodedTextOnItsThread();
    void postProcessRunsOnTheWorker();
    void bodyProcessGetsTheBodyAsItCame();
    void eventLoopRunsDuringSlowFetch();
    void progressCountsBytes_data();
    void progressCountsBytes();
    void sizeCapIsExactToTheByte_data();
    void sizeCapIsExactToTheByte();
    void failuresMatchSynchronousFetch_data();
    void failuresMatchSynchronousFetch();
    void cancelAbortsTransferAndSilencesJob();
    void cancelDropsResultAlreadyOnItsWay_data();
    void cancelDropsResultAlreadyOnItsWay();
    void startAgainReplacesRunningRequest();
    void destroyingRunningJobReturnsAtOnce();
    void manyJobsStartedAndCancelled();

private:
    // Waits for a fresh job's result: everything posted before it has been
    // delivered by then.
    void passBarrier();

    // Created once in initTestCase and kept for the whole class; init clears its pages between
    // tests.
    std::unique_ptr<TestHttpServer> m_server;
};

void TestFetchJob::initTestCase()
{
    m_server = std::make_unique<TestHttpServer>();
    // Requests for the made-up host names reach this server as their proxy, so no test needs the
    // real network.
    m_server->becomeProxyForEverything();
}

// Qt Test calls this before each test function and again for each data row. Clearing the pages
// removes the sentinel as well, so it has to be put back for passBarrier.
void TestFetchJob::init()
{
    m_server->clearPages();
    CannedResponse sentinel;
    sentinel.body = "sentinel";
    m_server->setPage(kSentinel, sentinel);
}

// Does with a known event what a fixed sleep would do by guesswork. The sentinel's result comes
// through the same event loop as a stray result of an earlier job, which would therefore have been
// seen first. If a check fails here, the test is marked failed, but control goes back to the
// caller.
void TestFetchJob::passBarrier()
{
    FetchJob barrier;
    JobRecorder seen(barrier);
    barrier.start(kSentinel, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    QCOMPARE(seen.succeeded.count(), 1);
}

void TestFetchJob::deliversDecodedTextOnItsThread_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("expected");

    const QString chinese = QStringLiteral("<p>第1集 喆的旅程, 镕与昇 €</p>");
    // 喆, 镕, 昇 and € are missing from GB2312 proper, so the row passes only if that label is
    // decoded with the larger GBK set.
    QTest::newRow("GB2312 page") << Gbk(chinese) << 200 << "GB2312" << chinese;
    QTest::newRow("UTF-8 page") << chinese.toUtf8() << 200 << "UTF-8" << chinese;
    // An HTTP error status is not a failed load: the page's text arrives through succeeded.
    QTest::newRow("error page is text too") << QByteArray("<h1>gone</h1>") << 404 << "UTF-8" << "<h1>gone</h1>";
    QTest::newRow("empty body") << QByteArray() << 200 << "GB2312" << "";
}

void TestFetchJob::deliversDecodedTextOnItsThread()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, charset);
    QFETCH(QString, expected);
    CannedResponse page;
    page.status = status;
    page.body = body;
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/page.html");
    m_server->setPage(address, page);

    FetchJob job;
    JobRecorder seen(job);
    QThread* deliveredOn = nullptr;
    connect(&job, &FetchJob::succeeded, this, [&deliveredOn] { deliveredOn = QThread::currentThread(); });
    job.start(address, QStringLiteral("GET"), QString(), charset);
    // The event loop has not run since start, so the job still counts as running however fast the
    // server answered.
    QVERIFY(job.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    QCOMPARE(seen.failed.count(), 0);
    QCOMPARE(seen.succeeded.at(0).at(0).toString(), expected);
    QCOMPARE(deliveredOn, QThread::currentThread());
    QVERIFY(!job.isRunning());
}

void TestFetchJob::postProcessRunsOnTheWorker()
{
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/scan.html");
    CannedResponse page;
    page.body = "<a>one</a><a>two</a>";
    m_server->setPage(address, page);
    // Written on the worker and read here, hence atomic.
    std::atomic<QThread*> ranOn{nullptr};

    FetchJob job;
    JobRecorder seen(job);
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"), defaultTransportLimits(),
              [&ranOn](const QString& text) {
                  ranOn = QThread::currentThread();
                  return QVariant(text.count(QStringLiteral("<a>")));
              });
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    QCOMPARE(seen.succeeded.count(), 1);
    // The callback's return value arrives as the second argument of succeeded, after the text; the
    // page has two <a> tags.
    QCOMPARE(seen.succeeded.at(0).at(1).toInt(), 2);
    // A null pointer would also differ from the current thread, so the next check means something
    // only after this one.
    QVERIFY(ranOn.load() != nullptr);
    QVERIFY(ranOn.load() != QThread::currentThread());

    // What the post-processing throws is the load's failure, not a crash.
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"), defaultTransportLimits(),
              [](const QString&) -> QVariant { throw SystemError(QStringLiteral("no rows")); });
    // The recorder has counted since the first load, so two outcomes means one from each.
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 2, 10000);
    QCOMPARE(seen.failed.count(), 1);
    // The exception's text is passed on as it is, without the address that transfer errors put in
    // front.
    QCOMPARE(seen.failed.at(0).at(0).toString(), QStringLiteral("no rows"));
}

void TestFetchJob::bodyProcessGetsTheBodyAsItCame()
{
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/body.html");
    CannedResponse page;
    // The two bytes above 0x7F are not valid UTF-8, so decoding on the way would alter them and
    // show in the hex below.
    page.body = "<a>\xD6\xD0</a>";
    m_server->setPage(address, page);
    std::atomic<QThread*> ranOn{nullptr};

    FetchJob job;
    JobRecorder seen(job);
    // A callback taking bytes and a charset selects the form of start that leaves decoding to the
    // callback.
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("GB2312"), defaultTransportLimits(),
              [&ranOn](const QByteArray& body, const QString& charset) {
                  ranOn = QThread::currentThread();
                  return QVariant(QStringList{QString::fromLatin1(body.toHex()), charset});
              });
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    QCOMPARE(seen.succeeded.count(), 1);
    // Nothing was decoded for the text.
    QCOMPARE(seen.succeeded.at(0).at(0).toString(), QString());
    // Between the hex of <a> and </a> stand d6d0, the two bytes unchanged, and the charset name is
    // handed over as given to start.
    QCOMPARE(seen.succeeded.at(0).at(1).toStringList(), QStringList({QStringLiteral("3c613ed6d03c2f613e"), QStringLiteral("GB2312")}));
    QVERIFY(ranOn.load() != nullptr);
    QVERIFY(ranOn.load() != QThread::currentThread());

    // An unknown charset met by the body's own decoding is the load's failure.
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("no-such-charset"), defaultTransportLimits(),
              [](const QByteArray& body, const QString& charset) {
                  return QVariant(DecodeBytesToUtf8(body, charset));
              });
    // The page itself loads without trouble; the second outcome, a failure, comes from the
    // callback's DecodeBytesToUtf8.
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 2, 10000);
    QCOMPARE(seen.failed.count(), 1);
    QCOMPARE(seen.failed.at(0).at(0).toString(), QStringLiteral("Unknown charset: no-such-charset"));
}

void TestFetchJob::eventLoopRunsDuringSlowFetch()
{
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/slow.html");
    // Ten pieces with 60 ms before each keep the load going for 600 ms or more.
    m_server->setPage(address, slowBody(QList<QByteArray>(10, QByteArray(10, 'z')), 60ms, true));

    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    FetchJob job;
    JobRecorder seen(job);
    QElapsedTimer elapsed;
    elapsed.start();
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
    const int ticksAtStart = ticks;
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    QCOMPARE(seen.succeeded.count(), 1);
    // Proves the load really was slow, without which the tick count would say nothing. The bound
    // is below the 600 ms of the pieces to leave some slack.
    QVERIFY(elapsed.elapsed() >= 500);
    // About 30 ticks fit into the load; a blocked loop would see none.
    QVERIFY2(ticks - ticksAtStart >= 5, qPrintable(QString::number(ticks - ticksAtStart)));
}

void TestFetchJob::progressCountsBytes_data()
{
    QTest::addColumn<bool>("announceLength");
    QTest::newRow("Content-Length known") << true;
    QTest::newRow("chunked, size unknown") << false;
}

void TestFetchJob::progressCountsBytes()
{
    QFETCH(bool, announceLength);
    // 10000 bytes in all, in pieces of different sizes.
    const QList<QByteArray> pieces{QByteArray(1000, 'a'), QByteArray(2000, 'b'), QByteArray(3000, 'c'),
                                   QByteArray(4000, 'd')};
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/progress.html");
    m_server->setPage(address, slowBody(pieces, 50ms, announceLength));

    FetchJob job;
    JobRecorder seen(job);
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    QCOMPARE(seen.succeeded.count(), 1);
    QCOMPARE(seen.succeeded.at(0).at(0).toString().size(), 10000);

    // Pieces 50 ms apart come as separate reports, each further than the last.
    QVERIFY2(seen.progress.count() >= 3, qPrintable(QString::number(seen.progress.count())));
    // Starts below zero so that a first report of 0 bytes would still count as an advance.
    qint64 previous = -1;
    for (const QList<QVariant>& report : std::as_const(seen.progress)) {
        const qint64 received = report.at(0).toLongLong();
        QVERIFY(received > previous);
        previous = received;
        // The second argument is the expected total, or -1 when the server did not announce one.
        QCOMPARE(report.at(1).toLongLong(), announceLength ? 10000 : -1);
    }
    // With a known length the last report must be exactly the body. Chunked, the four size lines
    // and their line breaks add 7 bytes each and the end marker 5, so up to 33 bytes of framing
    // can come on top.
    if (announceLength)
        QCOMPARE(previous, 10000);
    else
        QVERIFY(previous >= 10000); // chunk framing counts as received bytes
}

void TestFetchJob::sizeCapIsExactToTheByte_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announceLength");
    // Both ways of sending are needed: an announced size can be judged from the head, a chunked
    // one only by counting what arrives.
    for (const bool announce : {true, false}) {
        const char* how = announce ? "announced" : "chunked";
        QTest::addRow("%s, a byte under the cap", how) << 999 << announce;
        QTest::addRow("%s, the cap itself", how) << 1000 << announce;
        QTest::addRow("%s, a byte over the cap", how) << 1001 << announce;
    }
}

void TestFetchJob::sizeCapIsExactToTheByte()
{
    QFETCH(int, size);
    QFETCH(bool, announceLength);
    // In three pieces, so the count runs over several reads.
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/cap.html");
    // The last piece takes the remainder: 1001 gives 333, 333 and 335.
    const int third = size / 3;
    m_server->setPage(address, slowBody({QByteArray(third, 'a'), QByteArray(third, 'b'), QByteArray(size - 2 * third, 'c')},
                                        5ms, announceLength));
    // The deadline is far beyond the test's own ten seconds, so the cap is the one limit that can
    // strike.
    const TransportLimits limits = limitsWith(120s, 1000);

    FetchJob job;
    JobRecorder seen(job);
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"), limits);
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    // The cap is inclusive. The chunked body of 1000 bytes is longer than that on the wire, so the
    // row also shows that framing does not count towards the cap.
    if (size <= 1000) {
        QCOMPARE(seen.failed.count(), 0);
        QCOMPARE(seen.succeeded.at(0).at(0).toString().size(), size);
    } else {
        QCOMPARE(seen.failed.at(0).at(0).toString(),
                 QStringLiteral("无法打开 %1：\n内容超过大小上限 1000 字节").arg(address));
    }
}

void TestFetchJob::failuresMatchSynchronousFetch_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<qint64>("deadlineMs");
    QTest::addColumn<qint64>("maxBodyBytes");
    QTest::addColumn<QString>("expected");

    // The numbers are cast because a data row's values must have exactly the column's type; -1
    // leaves the default cap in place.
    QTest::newRow("refused scheme") << "file:///etc/passwd" << "UTF-8" << qint64(120000) << qint64(-1)
                                    << "无法打开 file:///etc/passwd：\n只能打开 http 和 https 地址";
    QTest::newRow("larger than the cap") << "http://www.videosite.example/big.html" << "UTF-8" << qint64(120000)
                                         << qint64(1000)
                                         << "无法打开 http://www.videosite.example/big.html：\n内容超过大小上限 1000 字节";
    QTest::newRow("connection refused") << "http://127.0.0.1:1/x.html" << "UTF-8" << qint64(120000) << qint64(-1)
                                        << "无法打开 http://127.0.0.1:1/x.html：\n无法连接到服务器";
    // A byte arrives every 100 ms, so the connection never looks stalled and it is the 400 ms
    // limit on the whole load that ends it.
    QTest::newRow("deadline while trickling") << "http://www.videosite.example/endless.html" << "UTF-8"
                                              << qint64(400) << qint64(-1)
                                              << "无法打开 http://www.videosite.example/endless.html：\n加载超过时间上限 400 毫秒";
    // The page arrives in full and the failure comes from decoding, so the message carries no
    // address.
    QTest::newRow("unknown charset") << "http://www.videosite.example/big.html" << "no-such-charset"
                                     << qint64(120000) << qint64(-1) << "Unknown charset: no-such-charset";
}

void TestFetchJob::failuresMatchSynchronousFetch()
{
    QFETCH(QString, address);
    QFETCH(QString, charset);
    QFETCH(qint64, deadlineMs);
    QFETCH(qint64, maxBodyBytes);
    QFETCH(QString, expected);
    CannedResponse big;
    // Well over the 1000 bytes of the row with a cap, and harmless to the row that fails on the
    // charset.
    big.body = QByteArray(4096, 'x');
    m_server->setPage(QStringLiteral("http://www.videosite.example/big.html"), big);
    m_server->setPage(QStringLiteral("http://www.videosite.example/endless.html"),
                      endlessBody(std::make_shared<PeerLog>(), 100ms));
    // Port 1 on loopback is asked for directly rather than through the proxy.
    qputenv("no_proxy", "127.0.0.1");
    // A failed check returns from the function early, so the variable is cleared by a guard. It
    // must stay set until the synchronous fetch below has run, which needs the same direct
    // connection.
    const auto restoreProxy = qScopeGuard([] { qunsetenv("no_proxy"); });
    const TransportLimits limits = limitsWith(std::chrono::milliseconds(deadlineMs), maxBodyBytes);

    FetchJob job;
    JobRecorder seen(job);
    QElapsedTimer elapsed;
    elapsed.start();
    job.start(address, QStringLiteral("GET"), QString(), charset, limits);
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    QCOMPARE(seen.succeeded.count(), 0);
    const QString message = seen.failed.at(0).at(0).toString();
    QCOMPARE(message, expected);
    // Applies to the 400 ms row and rules out that the load was given up before its deadline.
    if (deadlineMs < 1000)
        QVERIFY(elapsed.elapsed() >= deadlineMs);

    QString synchronous;
    try {
        // Repeats the request on this thread with the same limits and charset. If nothing is
        // thrown, synchronous stays empty and the comparison below fails.
        DecodeBytes(fetchBody(address, QStringLiteral("GET"), QString(), limits), charset);
    } catch (const SystemError& error) {
        synchronous = error.text();
    }
    QCOMPARE(message, synchronous);
}

void TestFetchJob::cancelAbortsTransferAndSilencesJob()
{
    // The peer goes quiet after its first bytes: the cancel, not any of the
    // transfer's timers, must end it.
    const auto peer = std::make_shared<PeerLog>();
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/quiet.html");
    // An interval of zero: the head and 64 bytes go out, then silence.
    m_server->setPage(address, endlessBody(peer, 0ms));

    FetchJob job;
    JobRecorder seen(job);
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
    // Progress shows that the transfer is under way, so the cancel hits a live connection and not
    // a request still waiting to begin.
    QTRY_VERIFY_WITH_TIMEOUT(!seen.progress.isEmpty(), 10000);
    // Taken before the call, so the time spent inside cancel counts towards the 500 ms.
    const qint64 cancelledAtNs = nowNs();
    job.cancel();
    QVERIFY(!job.isRunning());
    // Read before the event loop runs again, so a report that was already queued and still got
    // through would raise the count.
    const qsizetype progressAtCancel = seen.progress.count();

    QTRY_VERIFY_WITH_TIMEOUT(peer->hungUp.load(), 5000);
    // Both times are steady clock readings in nanoseconds; hungUp was seen true above, so the
    // peer's time is set.
    const qint64 hangUpMs = (peer->hungUpAtNs - cancelledAtNs) / 1000000;
    QVERIFY2(hangUpMs < 500, qPrintable(QStringLiteral("peer saw the hang-up after %1 ms").arg(hangUpMs)));
    // Gives a stray signal the chance to arrive; checking straight after the cancel would prove
    // little.
    passBarrier();
    QCOMPARE(seen.outcomes(), 0);
    QCOMPARE(seen.progress.count(), progressAtCancel);
}

void TestFetchJob::cancelDropsResultAlreadyOnItsWay_data()
{
    QTest::addColumn<bool>("startAgain");
    QTest::newRow("cancelled") << false;
    QTest::newRow("started again") << true;
}

void TestFetchJob::cancelDropsResultAlreadyOnItsWay()
{
    QFETCH(bool, startAgain);
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/done.html");
    const QString second = QStringLiteral("http://www.videosite.example/albumplay/second.html");
    CannedResponse page;
    page.body = "done";
    m_server->setPage(address, page);
    page.body = "second page";
    m_server->setPage(second, page);
    // Declared before the job, and so destroyed after it, because the callback on the worker holds
    // a reference to it.
    std::promise<void> processing;
    std::future<void> processed = processing.get_future();

    FetchJob job;
    JobRecorder seen(job);
    job.start(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"), defaultTransportLimits(),
              [&processing](const QString&) {
                  processing.set_value();
                  return QVariant(1);
              });
    // The worker is done with the page; its result is posted or about to be,
    // and the event loop has not run since.
    QCOMPARE(processed.wait_for(10s), std::future_status::ready);
    if (startAgain)
        job.start(second, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
    else
        job.cancel();
    passBarrier();
    // For the cancelled row 0 holds at once, which is why the barrier has to come first; for the
    // other row this waits for the second page.
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), startAgain ? 1 : 0, 10000);
    if (startAgain)
        QCOMPARE(seen.succeeded.at(0).at(0).toString(), QStringLiteral("second page"));
}

void TestFetchJob::startAgainReplacesRunningRequest()
{
    const auto peer = std::make_shared<PeerLog>();
    const QString endless = QStringLiteral("http://www.videosite.example/albumplay/endless.html");
    const QString second = QStringLiteral("http://www.videosite.example/albumplay/second.html");
    m_server->setPage(endless, endlessBody(peer, 100ms));
    CannedResponse page;
    page.body = "second page";
    m_server->setPage(second, page);

    FetchJob job;
    JobRecorder seen(job);
    job.start(endless, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
    // Makes sure the first transfer is really running when it is replaced.
    QTRY_VERIFY_WITH_TIMEOUT(!seen.progress.isEmpty(), 10000);
    job.start(second, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
    // The job describes the new request as soon as start returns, before anything of it has
    // arrived.
    QCOMPARE(job.address(), second);
    QTRY_COMPARE_WITH_TIMEOUT(seen.outcomes(), 1, 10000);
    QCOMPARE(seen.succeeded.at(0).at(0).toString(), QStringLiteral("second page"));
    // The replaced transfer must be closed, not merely ignored: the endless peer stops only when
    // its client hangs up.
    QTRY_VERIFY_WITH_TIMEOUT(peer->hungUp.load(), 5000);
    passBarrier();
    QCOMPARE(seen.outcomes(), 1);
}

void TestFetchJob::destroyingRunningJobReturnsAtOnce()
{
    const auto peer = std::make_shared<PeerLog>();
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/quiet.html");
    m_server->setPage(address, endlessBody(peer, 0ms));

    // Held by pointer so the test can choose the moment of destruction and time it.
    auto job = std::make_unique<FetchJob>();
    JobRecorder seen(*job);
    job->start(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
    QTRY_VERIFY_WITH_TIMEOUT(!seen.progress.isEmpty(), 10000);
    QElapsedTimer elapsed;
    elapsed.start();
    job.reset();
    // The peer would stay silent for good, so a destructor that waited for the transfer to finish
    // could not return this soon.
    QVERIFY2(elapsed.elapsed() < 50, qPrintable(QString::number(elapsed.elapsed())));
    // The connection still has to be closed, although the job that opened it no longer exists.
    QTRY_VERIFY_WITH_TIMEOUT(peer->hungUp.load(), 5000);
    // Runs the event loop once more, so that anything still addressed to the destroyed job would
    // come up within this test.
    passBarrier();
}

void TestFetchJob::manyJobsStartedAndCancelled()
{
    const QString quiet = QStringLiteral("http://www.videosite.example/albumplay/quiet.html");
    const QString quick = QStringLiteral("http://www.videosite.example/albumplay/quick.html");
    m_server->setPage(quiet, endlessBody(std::make_shared<PeerLog>(), 0ms));
    CannedResponse page;
    page.body = "quick";
    m_server->setPage(quick, page);

    // Quick pages race their cancel against their completion; quiet ones
    // are cut off mid-transfer; some jobs are destroyed while running, some
    // live on cancelled. Either way nothing may arrive.
    int heard = 0;
    // Outlives the loop, so these jobs still exist during the barrier and could still deliver
    // something.
    std::vector<std::unique_ptr<FetchJob>> cancelled;
    for (int i = 0; i < 60; ++i) {
        auto job = std::make_unique<FetchJob>();
        connect(job.get(), &FetchJob::succeeded, this, [&heard] { ++heard; });
        connect(job.get(), &FetchJob::failed, this, [&heard] { ++heard; });
        job->start(i % 2 == 0 ? quick : quiet, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
        // Every third job is started twice without a pause: job 3 swaps a quiet page for the quick
        // one, job 6 asks for the quick one again.
        if (i % 3 == 0)
            job->start(quick, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
        // Jobs 0, 4, 8 and so on are destroyed here without a cancel; being even, they had asked
        // for the quick page.
        if (i % 4 == 0)
            continue; // destroyed while running
        job->cancel();
        // Lets the event loop run right after the cancel, when a result posted just before it
        // would be delivered.
        QCoreApplication::processEvents();
        // Multiples of four have left the loop already, so jobs 2, 6, 10 and so on are kept. The
        // odd ones are destroyed at the end of the pass, after their cancel.
        if (i % 2 == 0)
            cancelled.push_back(std::move(job));
    }
    passBarrier();
    // One counter serves all sixty jobs, for success and failure alike, so a single late outcome
    // is enough to fail.
    QCOMPARE(heard, 0);
}

// No GUI is needed, but the QCoreApplication this creates is: results, timers and the waiting
// checks depend on its event loop.
QTEST_GUILESS_MAIN(TestFetchJob)
#include "tst_fetchjob.moc"
