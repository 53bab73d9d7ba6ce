// Loads against broken and hostile servers and pages, through the real
// window: each ends in the documented outcome, the window goes on working and
// the next load succeeds. Also the decoder check those pages need.

#include "app/MainWindow.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "episodes/EpisodeScan.h"
#include "support/Fixtures.h"
#include "samples/HostilePages.h"
#include "samples/ReferenceResults.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"
#include "web/HttpTransport.h"
#include "web/PageRequest.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

using namespace korvani;
using namespace korvani::test;

namespace {

// The load tests serve a crafted reply from the shared test server, send the real window to it and
// check the list rows and the recorded message boxes. Helpers build the replies as raw headers,
// GB2312 pages or gzip bodies, and the _data methods turn them into rows. QtTest calls init and
// cleanup around every row, so each gets a fresh window and the shared transport limits it may
// have lowered are put back. A load test ends by loading the sample album. The decoder test loads
// nothing: it compares two decoding functions with ICU.
QString hostileAddress(const char* name)
{
    return QStringLiteral("http://www.videosite.example/albumplay/%1.html").arg(QLatin1String(name));
}

CannedResponse gbkPage(const QByteArray& bytes)
{
    CannedResponse page;
    page.contentType = "text/html; charset=gb2312";
    page.body = bytes;
    return page;
}

// Headers for a body of `length` bytes, of which only `sent` are written.
QByteArray head(qint64 length, const QByteArray& extra = {})
{
    // The raw handlers write these bytes themselves, so the announced length may exceed what
    // follows: with album.size() * 10 the client gets a tenth of the promised body.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: " + QByteArray::number(length) +
           "\r\n" + extra + "Connection: close\r\n\r\n";
}

// Waits until the client hangs up, at most `seconds`.
void waitForHangUp(int socket, int seconds)
{
    pollfd pfd{socket, POLLIN, 0};
    char buffer[256];
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        // recv gives 0 when the client has closed and a negative value on an error, and both end
        // the wait. Bytes that do arrive are read and dropped, or poll would go on reporting the
        // socket as readable without pausing. The 100 ms limit lets the loop look at its deadline.
        if (::poll(&pfd, 1, 100) > 0 && ::recv(socket, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

// A gzip stream of `size` zero bytes, about a thousand times smaller than
// what it expands to.
QByteArray gzipOfZeros(qint64 size)
{
    z_stream stream{};
    // 15 is zlib's largest window; adding 16 selects the gzip header and trailer instead of zlib's
    // own. Level 9 memory and best compression keep the body small.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16 /* gzip */, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The stream itself lives on the stack; the deleter frees what zlib allocated behind it, on
    // leaving the function.
    const std::unique_ptr<z_stream, decltype(&deflateEnd)> end(&stream, &deflateEnd);
    static const QByteArray zeros(1024 * 1024, '\0');
    std::array<char, 64 * 1024> buffer;
    QByteArray out;
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    // For 3 MiB, left goes 2, 1, 0 MiB, and the third chunk carries Z_FINISH. A size of 0 still
    // makes one pass, with an empty chunk, and gives a complete empty stream.
    while (flush != Z_FINISH) {
        const qint64 chunk = std::min<qint64>(left, zeros.size());
        left -= chunk;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = static_cast<uInt>(chunk);
        // A full output buffer means deflate may hold more, so it is called again with the same
        // flush value. Room left over means the chunk is used up and, after Z_FINISH, the trailer
        // is written.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    return out;
}

} // namespace

// Lets the test tables carry the reply in a QVariant. It has to stand outside the namespaces and
// before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(korvani::test::CannedResponse)

class TestHostile : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void brokenServerEndsInErrorBox_data();
    void brokenServerEndsInErrorBox();
    void strangePageGivesListWithoutBox_data();
    void strangePageGivesListWithoutBox();
    void realSizeCapStopsCompressedBody();

    void gbkDecodingMatchesIcu();

private:
    void expectWindowStillWorks();

    TransportLimits m_savedLimits;
};

void TestHostile::init()
{
    m_savedLimits = defaultTransportLimits();
    prepareSite();
    openWindow();
}

void TestHostile::cleanup()
{
    closeWindow();
    // Restored here and not at the end of a test, because a failed QCOMPARE returns from the test
    // method early while cleanup still runs.
    defaultTransportLimits() = m_savedLimits;
}

void TestHostile::expectWindowStillWorks()
{
    m_boxes->boxes.clear();
    load(kSampleAlbum);
    QCOMPARE(listRowCount(), 6);
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 第1集 喆的旅程"));
}

void TestHostile::brokenServerEndsInErrorBox_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<CannedResponse>("response");
    QTest::addColumn<int>("maxBodyBytes");
    QTest::addColumn<QString>("message"); // %1: the address; the box adds the full stop

    const QByteArray album = Gbk(AlbumPage(SampleEpisodes()));
    const QString cut = hostileAddress("cut");
    CannedResponse closedMidBody;
    // The handler runs when the request comes, long after this method has returned, so it holds
    // its own copy of the page.
    closedMidBody.raw = [album](int socket) {
        TestHttpServer::writeAll(socket, head(album.size() * 10) + album);
    };
    QTest::newRow("connection closed in the middle of the body")
        << cut << closedMidBody << 0
        << QStringLiteral("无法打开 %1：\n连接中途断开，内容不完整.");

    CannedResponse stalled;
    stalled.raw = [album](int socket) {
        TestHttpServer::writeAll(socket, head(album.size() * 2) + album);
        // Half the promised body is out. Holding the socket for up to 20 s, beyond the test's 10 s
        // bound, leaves the client's own stall timeout as the way to end in time; its hang-up then
        // releases the handler early.
        waitForHangUp(socket, 20);
    };
    QTest::newRow("body that stops coming")
        << hostileAddress("stall") << stalled << 0
        << QStringLiteral("无法打开 %1：\n服务器响应超时.");

    const QString loop = hostileAddress("loop");
    CannedResponse redirect;
    redirect.status = 302;
    // The address redirects to itself, so every hop gets the same 302 until the client's limit of
    // 10 stops it.
    redirect.headers = {{"Location", loop.toUtf8()}};
    QTest::newRow("redirect loop") << loop << redirect << 0 << QStringLiteral("无法打开 %1：\n重定向超过 10 次.");

    CannedResponse bomb;
    bomb.headers = {{"Content-Encoding", "gzip"}};
    // Three times the 1 MiB cap once expanded, but a few KB as sent: counting received bytes alone
    // would let it through.
    bomb.body = gzipOfZeros(3 * 1024 * 1024);
    QTest::newRow("compressed body expanding past the cap")
        << hostileAddress("bomb") << bomb << 1024 * 1024 << QStringLiteral("无法打开 %1：\n内容超过大小上限 1 MiB.");

    CannedResponse big = gbkPage(QByteArray(2 * 1024 * 1024, 'x'));
    QTest::newRow("announced body past the cap")
        << hostileAddress("big") << big << 1024 * 1024 << QStringLiteral("无法打开 %1：\n内容超过大小上限 1 MiB.");
}

void TestHostile::brokenServerEndsInErrorBox()
{
    QFETCH(QString, address);
    QFETCH(CannedResponse, response);
    QFETCH(int, maxBodyBytes);
    QFETCH(QString, message);

    // Fills the list first, so that the zero rows checked below show that the failed load emptied
    // it. It also runs before the limits are lowered.
    load(kSampleAlbum);
    defaultTransportLimits().stallTime = std::chrono::seconds(1);
    if (maxBodyBytes > 0)
        defaultTransportLimits().maxBodyBytes = maxBodyBytes;
    SharedServer().setPage(address, response);
    m_boxes->boxes.clear();
    QElapsedTimer timer;
    timer.start();
    load(address);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));

    QCOMPARE(listRowCount(), 0);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Error);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("Korvani"));
    // QString::arg warns when the text has no place marker, hence the test for %1.
    QCOMPARE(m_boxes->boxes.first().text, message.contains(QLatin1String("%1")) ? message.arg(address) : message);
    expectWindowStillWorks();
}

void TestHostile::strangePageGivesListWithoutBox_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<CannedResponse>("response");
    QTest::addColumn<QStringList>("titles");

    // A lead byte before a blank and one cut off at the very end become
    // U+FFFD, 0xFF what code page 936 makes of it; the rows stay.
    QVector<FixtureEpisode> episodes = SampleEpisodes();
    // An ASCII marker comes through the encoding unchanged and can then be swapped for bytes that
    // no valid title would encode to.
    episodes[1].title = QStringLiteral("@BAD@");
    QByteArray broken = Gbk(AlbumPage(episodes));
    // 0x81 cannot pair with 0x20, so it becomes U+FFFD and the blank survives; 0xFF becomes
    // U+F8F5. The character after them, which is in GBK but not in GB2312 proper, shows that
    // decoding finds its step again and uses the wider set.
    broken.replace("@BAD@", "\x81\x20\xff" + Gbk(QStringLiteral("镕")));
    broken += "\xb0";
    const QString bad = QStringLiteral("\uFFFD \uF8F5镕");
    QTest::newRow("invalid and truncated GB2312")
        << hostileAddress("broken") << gbkPage(broken)
        << QStringList{QStringLiteral("第1集 喆的旅程"), bad, QStringLiteral("第3集 大结局"), QStringLiteral("旅程一"),
                       QStringLiteral("旅程二"), QStringLiteral("旅程三")};

    QByteArray binary(1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(936);
    for (char& c : binary)
        c = static_cast<char>(random.generate() & 0xFF);
    CannedResponse file = gbkPage(binary);
    file.contentType = "application/octet-stream";
    QTest::newRow("binary file") << hostileAddress("binary") << file << QStringList{};

    const QByteArray text = Gbk(QStringLiteral("<p>这一页很长，却一集也没有：iid 与 title 都不成对。</p>\n"));
    QTest::newRow("10 MB without a match")
        << hostileAddress("long") << gbkPage(text.repeated(10 * 1000 * 1000 / text.size())) << QStringList{};

    // The counterpart of the bomb row: this test leaves maxBodyBytes alone, so 1 MiB of zeros is
    // accepted and decoded, and ends as an empty list without a box.
    QTest::newRow("compressed body within the cap")
        << hostileAddress("zeros") << [] {
               CannedResponse zeros;
               zeros.headers = {{"Content-Encoding", "gzip"}};
               zeros.body = gzipOfZeros(1024 * 1024);
               return zeros;
           }() << QStringList{};

    for (Scan scan : {Scan::Title, Scan::Kw}) {
        QTest::addRow("hostile 2 MB page for scan %d", static_cast<int>(scan))
            << hostileAddress("hostile") << gbkPage(HostilePage(scan)) << QStringList{};
    }
}

void TestHostile::strangePageGivesListWithoutBox()
{
    QFETCH(QString, address);
    QFETCH(CannedResponse, response);
    QFETCH(QStringList, titles);

    SharedServer().setPage(address, response);
    QElapsedTimer timer;
    timer.start();
    load(address);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));

    QCOMPARE(listTitles(), titles);
    QVERIFY(m_boxes->boxes.isEmpty());
    expectWindowStillWorks();
}

void TestHostile::realSizeCapStopsCompressedBody()
{
    // 65 MiB from well under 1 MB on the wire, against the real 64 MiB cap.
    const QString address = hostileAddress("bigbomb");
    CannedResponse bomb;
    bomb.headers = {{"Content-Encoding", "gzip"}};
    bomb.body = gzipOfZeros(65 * 1024 * 1024);
    QVERIFY(bomb.body.size() < 1024 * 1024);
    SharedServer().setPage(address, bomb);
    load(address);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("无法打开 %1：\n内容超过大小上限 64 MiB.").arg(address));
    QCOMPARE(listRowCount(), 0);
    expectWindowStillWorks();
}

void TestHostile::gbkDecodingMatchesIcu()
{
    // Every two-byte sequence, alone, before ASCII and between ASCII: the
    // decoder's table and its hand-over to ICU must give what ICU alone gives,
    // as UTF-16 and straight as UTF-8.
    const QByteArray contexts[][2] = {{"", ""}, {"", "A"}, {"a", "@b"}, {"\x81", "\x40"}, {"", "\x81"}};
    int checked = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // Either byte may be zero, so the length is passed explicitly below.
            const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
            for (const auto& context : contexts) {
                const QByteArray bytes = context[0] + QByteArray(pair, 2) + context[1];
                const QString got = DecodeBytes(bytes, QStringLiteral("GB2312"));
                const std::optional<QString> icu = IcuGbk(bytes);
                // An empty optional is unequal to any string, so a failure of ICU ends the test
                // here and icu holds a value when it is dereferenced next.
                if (got != icu)
                    QFAIL(qPrintable(QStringLiteral("bytes %1").arg(QString::fromLatin1(bytes.toHex(' ')))));
                if (DecodeBytesToUtf8(bytes, QStringLiteral("GB2312")) != icu->toUtf8())
                    QFAIL(qPrintable(QStringLiteral("bytes %1 to UTF-8").arg(QString::fromLatin1(bytes.toHex(' ')))));
                ++checked;
            }
        }
    }
    // Random runs weighted towards the bytes where the rules change.
    const uchar interesting[] = {0x00, 0x30, 0x3f, 0x40, 0x41, 0x7e, 0x7f, 0x80, 0x81, 0xa1, 0xa2, 0xaa, 0xb0, 0xd7, 0xf7, 0xfe, 0xff};
    QRandomGenerator random(2312);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int length = 1 + static_cast<int>(random.bounded(40));
        for (int i = 0; i < length; ++i) {
            bytes.append(random.bounded(2) ? static_cast<char>(interesting[random.bounded(static_cast<quint32>(sizeof interesting))])
                                           : static_cast<char>(random.bounded(256)));
        }
        const QString icu = IcuGbk(bytes).value_or(QStringLiteral("ICU failed"));
        QCOMPARE(DecodeBytes(bytes, QStringLiteral("GB2312")), icu);
        QCOMPARE(DecodeBytesToUtf8(bytes, QStringLiteral("GB2312")), icu.toUtf8());
        ++checked;
    }
    const QByteArray page = Gbk(AlbumPage(SampleEpisodes()) + QStringLiteral("€ＡＢ\uE000"));
    QCOMPARE(DecodeBytes(page, QStringLiteral("GB2312")), IcuGbk(page).value_or(QStringLiteral("ICU failed")));
    QCOMPARE(DecodeBytesToUtf8(page, QStringLiteral("GB2312")), IcuGbk(page).value_or(QStringLiteral("ICU failed")).toUtf8());
    // Guards against loops that silently skip: 256 * 256 pairs in 5 contexts make 327,680 checks,
    // and the random rounds add 20,000.
    QVERIFY(checked > 300000);
}

KORVANI_WINDOW_TEST_MAIN(TestHostile)
#include "tst_hostile.moc"
