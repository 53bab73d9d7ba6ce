// The demo site as a running process: asked directly and as a proxy, by raw
// request lines and by the program's own fetch.

#include "common/Hosts.h"
#include "common/Product.h"
#include "episodes/EpisodeScan.h"
#include "web/PageRequest.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace korvani;

namespace {

// A default one, with status 0 and no body, is what Send() gives when it cannot connect, so a
// comparison with a real status fails.
struct RawReply {
    int status = 0;
    QByteArray body;
};

} // namespace

// Qt Test runs the slots in the order they are declared here, and they share the one process
// started by initTestCase(). The order matters: logHoldsEachRequest() and
// programFetchesThroughTheProxy() count on log lines left by rawRequests(), and
// stopsCleanlyOnTerminate() must stay last because it ends the site.
class TestDemoServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void rawRequests_data();
    void rawRequests();
    void logHoldsEachRequest();
    void programFetchesThroughTheProxy();
    void portInUseIsRefused();
    void stopsCleanlyOnTerminate();

private:
    // Each string in `extraHeaders` must end in CRLF, since it is put straight in front of the
    // next header.
    RawReply Send(const QByteArray& target, const QByteArray& extraHeaders = {});
    QStringList LogLines() const;

    // Declared before m_site, so it is destroyed after it: the process is gone before the
    // directory holding its log is removed.
    QTemporaryDir m_dir;
    QProcess m_site;
    quint16 m_port = 0;
};

void TestDemoServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // With port 0 no fixed port has to be free on the machine; the port really used is read back
    // from the first output line. A failed check in this slot keeps the test functions from
    // running at all.
    m_site.start(QStringLiteral(DEMO_SITE_BINARY),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"),
                  m_dir.filePath(QStringLiteral("requests.log")), QStringLiteral("--publish-version"),
                  QStringLiteral("1.2")});
    QVERIFY(m_site.waitForStarted());
    QVERIFY(m_site.waitForReadyRead(10000));
    const QByteArray line = m_site.readLine().trimmed();
    QVERIFY2(line.startsWith("PORT "), line.constData());
    // "PORT 40123" gives 40123, as the digits start at offset 5. Text that is no number converts
    // to 0, which the next check rejects.
    m_port = static_cast<quint16>(line.mid(5).toUInt());
    QVERIFY(m_port != 0);
}

void TestDemoServer::cleanupTestCase()
{
    // Already stopped if stopsCleanlyOnTerminate() did its work. The kill is for runs where that
    // slot failed or was not selected.
    if (m_site.state() != QProcess::NotRunning) {
        m_site.kill();
        m_site.waitForFinished();
    }
}

RawReply TestDemoServer::Send(const QByteArray& target, const QByteArray& extraHeaders)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(5000))
        return {};
    // The request line is written by hand so that `target` reaches the site exactly as given, in
    // the proxy form or with its ".." steps. "Connection: close" asks the site to hang up after
    // the answer, which is what ends the read loop without waiting for the timeout.
    socket.write("GET " + target + " HTTP/1.1\r\n" + extraHeaders + "Connection: close\r\n\r\n");
    QByteArray response;
    // Ends when the peer closes or when nothing arrives for five seconds. Bytes that came in
    // together with the close are picked up by the last readAll() below.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        response += socket.readAll();
    response += socket.readAll();
    RawReply reply;
    // In "HTTP/1.1 404 Not Found" the three digits start at offset 9.
    reply.status = response.mid(9, 3).toInt();
    reply.body = response.mid(response.indexOf("\r\n\r\n") + 4);
    return reply;
}

QStringList TestDemoServer::LogLines() const
{
    QFile log(m_dir.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the piece after the final newline, so last() is the latest
    // request. A log that cannot be opened gives an empty list.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestDemoServer::rawRequests_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("status");
    // Empty where the status alone is checked.
    QTest::addColumn<QString>("expected");

    QTest::newRow("proxy form, album") << QByteArray("http://www.videosite.example/albumplay/FgpMiUUsazU.html")
                                       << QByteArray("www.videosite.example") << 200 << QStringLiteral("icode:\"");
    QTest::newRow("direct, channel by Host") << QByteArray("/") << QByteArray("tv.videosite.example:80") << 200
                                             << QStringLiteral("电视剧");
    // The code runs up to the "&", so its trailing "/?" belongs to it and must come back on the
    // page unchanged. The link scan can produce such codes.
    QTest::newRow("proxy form, code ending in /?")
        << QByteArray("http://www.videosite.example/programs/view/popplayer.action?iid_code=AbC123xyz00/?&playTimePos=0")
        << QByteArray("www.videosite.example") << 200 << QStringLiteral("正在播放 AbC123xyz00/?");
    QTest::newRow("proxy form, update page") << QByteArray("http://weblog.example/trelvane/korvani-version.html")
                                             << QByteArray("weblog.example") << 200
                                             << QStringLiteral("Korvani无广告播放器###1.2###");
    QTest::newRow("unknown path") << QByteArray("/nothing/here.html") << QByteArray("www.videosite.example") << 404
                                  << QString();
    // Tried in both request forms, because the path is taken from the target differently in each.
    QTest::newRow("climbing out, direct") << QByteArray("/../../etc/passwd") << QByteArray("www.videosite.example")
                                          << 404 << QString();
    QTest::newRow("climbing out, proxy form") << QByteArray("http://www.videosite.example/../../etc/passwd")
                                              << QByteArray("www.videosite.example") << 404 << QString();
    QTest::newRow("unknown host") << QByteArray("http://elsewhere.example/") << QByteArray("elsewhere.example")
                                  << 404 << QString();
}

void TestDemoServer::rawRequests()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    QFETCH(QString, expected);
    const RawReply reply = Send(target, "Host: " + host + "\r\n");
    QCOMPARE(reply.status, status);
    if (!expected.isEmpty()) {
        // The update page and the video pages are decoded with different charsets; the host name
        // inside the target tells which applies.
        const QString charset = target.contains("weblog") ? kUpdatePageCharset : kVideoPageCharset;
        QVERIFY2(DecodeBytes(reply.body, charset).contains(expected), qPrintable(expected));
    }
    // Checked for each row whatever its status, so a 404 whose body still carried the passwd file
    // would fail too.
    QVERIFY(!reply.body.contains("root:"));
}

void TestDemoServer::logHoldsEachRequest()
{
    const QByteArray target = "/programs/view/popplayer.action?iid_code=Zz9/?&playTimePos=0";
    QCOMPARE(Send(target, "Host: www.videosite.example\r\nContent-Type: text/plain; charset=x-test\r\n").status, 200);
    // Written before the answer, so it is there as soon as the answer is.
    const QStringList lines = LogLines();
    QVERIFY(!lines.isEmpty());
    // Three fields separated by tabs: method, full address, Content-Type. The request was sent in
    // the direct form, so the address has to be put together from the Host header and the target.
    QCOMPARE(lines.last(), QStringLiteral("GET\thttp://www.videosite.example") + QString::fromLatin1(target) +
                               QStringLiteral("\ttext/plain; charset=x-test"));
    // Left by the climbing rows of rawRequests(). They sent no Content-Type, so the third field is
    // empty and the line ends in a tab.
    QVERIFY(lines.contains(QStringLiteral("GET\thttp://www.videosite.example/../../etc/passwd\t")));
}

void TestDemoServer::programFetchesThroughTheProxy()
{
    // Must be set before the first fetch. A no_proxy variable inherited from the environment could
    // exempt the host and send the request past the demo site, so both spellings are removed.
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(m_port));
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
    const QString page = HttpRequestText(address, kMethodGet, QString(), kVideoPageCharset);
    QVERIFY(scanPage(address, page).size() >= 6);
    QVERIFY(HttpRequestText(kUpdateInfoPage, kMethodGet, QString(), kUpdatePageCharset)
                .contains(QStringLiteral("Korvani无广告播放器###1.2###")));
    // One such line comes from the album row of rawRequests() and one from the fetch above, so a
    // fetch that bypassed the proxy would leave the count at 1. The tabs make the whole address
    // field match.
    QVERIFY(LogLines().filter(QStringLiteral("\thttp://www.videosite.example/albumplay/FgpMiUUsazU.html\t")).size() >= 2);
}

void TestDemoServer::portInUseIsRefused()
{
    // A second site on the running one's port says so and ends, rather than
    // sharing the port and half of its requests.
    QProcess second;
    second.start(QStringLiteral(DEMO_SITE_BINARY), {QStringLiteral("--port"), QString::number(m_port)});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    // No PORT line may appear, since whoever starts the site takes that line as the sign that it
    // is listening.
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(),
             "korvani-demo-site: cannot listen on 127.0.0.1:" + QByteArray::number(m_port) + ": the port is in use\n");
    QCOMPARE(m_site.state(), QProcess::Running);
}

void TestDemoServer::stopsCleanlyOnTerminate()
{
    m_site.terminate();
    QVERIFY(m_site.waitForFinished(5000));
    // NormalExit together with code 0 shows that the site handled the request to stop and returned
    // by itself; a process ended by the signal would be reported as CrashExit.
    QCOMPARE(m_site.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_site.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestDemoServer)
#include "tst_demoserver.moc"
