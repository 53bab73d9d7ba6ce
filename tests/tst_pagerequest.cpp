// Fetching, decoding and cutting text: the synchronous way to the web, and
// the request set-up, limits and failure texts it shares with the window's
// fetches.

#include "support/Fixtures.h"
#include "support/TestHttpServer.h"
#include "web/HttpTransport.h"
#include "common/SystemError.h"
#include "web/PageRequest.h"

#include <QRegularExpression>
#include <QTest>

#include <sys/socket.h>

using namespace korvani;
using namespace korvani::test;

// Checks the text cutting, the charset decoding and the blocking fetch, mostly as tables: a _data
// slot lists the cases and the slot of the same name runs once for each row. Fetches go to one
// local server that also acts as the proxy, so addresses on invented hosts get an answer without
// leaving the machine. A test first gives the server a page for an address, then fetches that
// address and compares the decoded text or the SystemError's text. The server lives through the
// whole run, so tests that count requests clear its record first. Failure tests also demand the
// log line that goes with the error, announced before the fetch that causes it.
class TestPageRequest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test pairs the two slots by name alone: textBetween_data fills the table, then
    // textBetween runs once per row. Renaming one without the other leaves the test without its
    // data.
    void textBetween_data();
    void textBetween();
    void decodeBytes_data();
    void decodeBytes();
    void decodeBytesRejectsUnknownCharset();
    void fetchDecodesGbkPage();
    void fetchDecodesUtf8Page_data();
    void fetchDecodesUtf8Page();
    void getCarriesFormContentType();
    void errorStatusReturnsItsBody();
    void redirectIsFollowed();
    void failureNamesAddressAndCause_data();
    void failureNamesAddressAndCause();
    void nonHttpSchemesAreRefused_data();
    void nonHttpSchemesAreRefused();

private:
    // Made in initTestCase, before the first test. Pages and recorded requests stay from one test
    // to the next, which is why tests use addresses of their own.
    std::unique_ptr<TestHttpServer> m_server;
};

void TestPageRequest::initTestCase()
{
    m_server = std::make_unique<TestHttpServer>();
    // Has to come before the first fetch: the .example hosts are reserved names that no real
    // server answers for.
    m_server->becomeProxyForEverything();
}

void TestPageRequest::textBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");

    QTest::newRow("value between markers") << "ver###1.1###" << "ver###" << "###" << "1.1";
    QTest::newRow("code from a single-page address") << "a/view/XYZ/" << "/view/" << "/" << "XYZ";
    QTest::newRow("only the first start marker counts") << "[a][b]" << "[" << "]" << "a";
    // The search for the end marker begins one character after the value's start. Here the value
    // starts at 1 and the search at 2, so the bracket at 1 is passed over, the one at 3 ends the
    // value, and "]x" comes out. For the same reason "[]" finds no end at all and gives an empty
    // text.
    QTest::newRow("end marker right after start is skipped") << "[]x]" << "[" << "]" << "]x";
    QTest::newRow("empty value alone gives nothing") << "[]" << "[" << "]" << "";
    QTest::newRow("no end marker") << "[abc" << "[" << "]" << "";
    QTest::newRow("start marker at the very end") << "xyz[" << "[" << "]" << "";
    // A missing start marker is no failure: the not-found position -1 plus the marker's length is
    // taken as the start. Here that is -1 + 2 = 1, so the value runs from "b" up to the bracket.
    // With a one-character marker the sum is 0 and the value begins with the text itself.
    QTest::newRow("missing start: from the marker's length") << "abcdef]g" << "<<" << "]" << "bcdef";
    QTest::newRow("missing one-character start") << "ab]c" << "[" << "]" << "ab";
    QTest::newRow("missing start, end only at first position") << "]bc" << "[" << "]" << "";
    QTest::newRow("empty text") << "" << "[" << "]" << "";
    QTest::newRow("Chinese markers and value")
        << QStringLiteral("前Korvani无广告播放器###1.2###Korvani无广告更新地址###http://x.example/###")
        << QStringLiteral("Korvani无广告更新地址###") << "###" << "http://x.example/";
    // The same arithmetic on a longer marker: it has 16 characters, so the value starts at 15,
    // just after "<html>an error ", and ends at the first "###". Callers therefore can't take a
    // non-empty result as proof that the marker was there.
    QTest::newRow("update page without markers")
        << QStringLiteral("<html>an error page with ### somewhere ###</html>")
        << QStringLiteral("Korvani无广告播放器###") << "###" << QStringLiteral("page with ");
}

void TestPageRequest::textBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    QCOMPARE(TextBetween(text, start, end), expected);
}

void TestPageRequest::decodeBytes_data()
{
    // Rows for this column need an explicit QByteArray: a bare string literal streamed into a row
    // is stored as a QString, which doesn't fit the column's type.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("expected");

    // Strict GB2312 uses only bytes from 0xA1 up in its pairs, so 0x86, 0x95 and the second bytes
    // 0x46 and 0x4E are beyond it, as is the single byte 0x80 for the euro sign. The second bytes
    // 0x46 and 0x4E are also ASCII letters, so a decoder may not treat every byte below 0x80 as a
    // character of its own.
    QTest::newRow("GB2312 name decodes code page 936")
        << QByteArray("\xD6\xD0\xCE\xC4 \x86\xB4 \xE9\x46 \x95\x4E \x80") << "GB2312"
        << QStringLiteral("中文 喆 镕 昇 €");
    QTest::newRow("charset name in any case") << QByteArray("\xD6\xD0") << "gb2312" << QStringLiteral("中");
    // Pairs must be picked up correctly after 13 ASCII bytes and again after 22, and the last pair
    // ends exactly with the input.
    QTest::newRow("GB2312 pairs between ASCII runs of eight bytes and more")
        << QByteArray("<p class=\"t\">\xD6\xD0\xCE\xC4</p>\n<b>0123456789</b>\xB5\xDA") << "GB2312"
        << QStringLiteral("<p class=\"t\">中文</p>\n<b>0123456789</b>第");
    // The literal is split after its hex escapes because such an escape swallows every hex digit
    // that follows, and "abcdef" are hex digits. In the result, a lead byte followed by a space
    // gives U+FFFD and the space survives; a lead byte at the very end gives U+FFFD too.
    QTest::newRow("GB2312 bytes left to ICU inside long ASCII runs")
        << QByteArray("abcdefghij\xFF" "abcdefghij\x81\x20" "abcdefghij\xD6") << "GB2312"
        << QStringLiteral("abcdefghij\uF8F5abcdefghij\uFFFD abcdefghij\uFFFD");
    QTest::newRow("invalid GB2312 trail byte") << QByteArray("a\x81\x7F" "b") << "GB2312" << QStringLiteral("a\uFFFD\u007Fb");
    QTest::newRow("GB2312 cut off at the end") << QByteArray("ab\xD6") << "GB2312" << QStringLiteral("ab\uFFFD");
    QTest::newRow("UTF-8") << QByteArray("\xE4\xB8\xAD") << "UTF-8" << QStringLiteral("中");
    QTest::newRow("UTF-8 byte-order mark dropped") << QByteArray("\xEF\xBB\xBF" "1.1") << "UTF-8" << QStringLiteral("1.1");
    QTest::newRow("UTF-8 cut off at the end") << QByteArray("1.1\xE4\xB8") << "UTF-8" << QStringLiteral("1.1\uFFFD");
    // 0xC0 can't begin any valid UTF-8 sequence, so it and the stray 0xAF are replaced one by one,
    // giving two U+FFFD. The cut-off sequence in the row above is a valid beginning and gives just
    // one for its two bytes.
    QTest::newRow("invalid UTF-8") << QByteArray("a\xC0\xAF" "b") << "UTF-8" << QStringLiteral("a\uFFFD\uFFFDb");
    QTest::newRow("empty body") << QByteArray() << "GB2312" << QString();
    QTest::newRow("another charset ICU knows") << QByteArray("caf\xE9") << "ISO-8859-1" << QStringLiteral("café");
}

void TestPageRequest::decodeBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, charset);
    QFETCH(QString, expected);
    // Both decoders are held to one expected text, so they must also agree on bad input: a U+FFFD
    // here has to appear as its three UTF-8 bytes in the other's result.
    QCOMPARE(DecodeBytes(bytes, charset), expected);
    // The straight way to UTF-8 gives that text's bytes.
    QCOMPARE(DecodeBytesToUtf8(bytes, charset), expected.toUtf8());
}

void TestPageRequest::decodeBytesRejectsUnknownCharset()
{
    // QFAIL and a failed QCOMPARE return from the slot, so the UTF-8 half is reached only if this
    // half threw a SystemError with the right text.
    try {
        DecodeBytes(QByteArray("x"), QStringLiteral("no-such-charset"));
        QFAIL("an unknown charset was accepted");
    } catch (const SystemError& error) {
        QCOMPARE(error.text(), QStringLiteral("Unknown charset: no-such-charset"));
    }
    try {
        DecodeBytesToUtf8(QByteArray("x"), QStringLiteral("no-such-charset"));
        QFAIL("an unknown charset was accepted on the way to UTF-8");
    } catch (const SystemError& error) {
        QCOMPARE(error.text(), QStringLiteral("Unknown charset: no-such-charset"));
    }
}

void TestPageRequest::fetchDecodesGbkPage()
{
    // Includes characters that strict GB2312 lacks, so the page comes through whole only if the
    // label is read as code page 936 on the fetching path as well.
    const QString text = QStringLiteral("<p>第1集 喆的旅程, 镕与昇 €</p>");
    CannedResponse page;
    page.contentType = "text/html; charset=gb2312";
    page.body = Gbk(text);
    m_server->setPage(QStringLiteral("http://www.videosite.example/albumplay/x.html"), page);
    QCOMPARE(HttpRequestText(QStringLiteral("http://www.videosite.example/albumplay/x.html"), QStringLiteral("GET"),
                             QString(), QStringLiteral("GB2312")),
             text);
}

void TestPageRequest::fetchDecodesUtf8Page_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("plain") << QByteArray("Korvani无广告播放器###1.1###");
    QTest::newRow("with byte-order mark") << QByteArray("\xEF\xBB\xBFKorvani无广告播放器###1.1###");
}

void TestPageRequest::fetchDecodesUtf8Page()
{
    QFETCH(QByteArray, body);
    CannedResponse page;
    page.body = body;
    m_server->setPage(QStringLiteral("http://weblog.example/v.html"), page);
    QCOMPARE(HttpRequestText(QStringLiteral("http://weblog.example/v.html"), QStringLiteral("GET"), QString(),
                             QStringLiteral("UTF-8")),
             QStringLiteral("Korvani无广告播放器###1.1###"));
}

void TestPageRequest::getCarriesFormContentType()
{
    // The request count below must be exact, so whatever earlier tests left in the record is
    // dropped.
    m_server->clearRequests();
    m_server->setPage(QStringLiteral("http://www.videosite.example/h.html"), CannedResponse{});
    HttpRequestText(QStringLiteral("http://www.videosite.example/h.html"), QStringLiteral("GET"), QString(),
                    QStringLiteral("GB2312"));
    const auto requests = m_server->requestsFor(QStringLiteral("http://www.videosite.example/h.html"));
    // Also guards the lines after it: on a mismatch the slot returns, and first() is never called
    // on an empty list.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestPageRequest::errorStatusReturnsItsBody()
{
    CannedResponse error;
    error.status = 500;
    error.body = "<h1>server trouble</h1>";
    m_server->setPage(QStringLiteral("http://www.videosite.example/broken.html"), error);
    // An HTTP error status doesn't throw. The caller gets the error page as ordinary text, with
    // nothing in the returned string to tell it from a good page.
    QCOMPARE(HttpRequestText(QStringLiteral("http://www.videosite.example/broken.html"), QStringLiteral("GET"),
                             QString(), QStringLiteral("GB2312")),
             QStringLiteral("<h1>server trouble</h1>"));
}

void TestPageRequest::redirectIsFollowed()
{
    CannedResponse moved;
    moved.status = 302;
    moved.headers = {{"Location", "http://www.videosite.example/new.html"}};
    CannedResponse target;
    target.body = "arrived";
    m_server->setPage(QStringLiteral("http://www.videosite.example/old.html"), moved);
    m_server->setPage(QStringLiteral("http://www.videosite.example/new.html"), target);
    // The first page is given no body, so this text can only have come from the redirect's target.
    QCOMPARE(HttpRequestText(QStringLiteral("http://www.videosite.example/old.html"), QStringLiteral("GET"), QString(),
                             QStringLiteral("GB2312")),
             QStringLiteral("arrived"));
}

void TestPageRequest::failureNamesAddressAndCause_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logged"); // Qt's own text, or the limit's, kept in the log
    // Refused schemes: nonHttpSchemesAreRefused.

    // Asked for directly, not through the proxy (see no_proxy below).
    QTest::newRow("unresolvable host")
        << "http://no-such-host.invalid/x.html" << "无法打开 http://no-such-host.invalid/x.html：\n找不到服务器，无法解析主机名"
        << "Host no-such-host.invalid not found";
    QTest::newRow("closed port") << "http://127.0.0.1:1/x.html" << "无法打开 http://127.0.0.1:1/x.html：\n无法连接到服务器"
                                 << "Connection refused";
    // Through the proxy: the test server plays the broken peer.
    QTest::newRow("body that stops coming")
        << "http://www.videosite.example/stall.html" << "无法打开 http://www.videosite.example/stall.html：\n服务器响应超时"
        << "nothing received for 1 s";
    QTest::newRow("body over the size cap")
        << "http://www.videosite.example/big.html"
        << "无法打开 http://www.videosite.example/big.html：\n内容超过大小上限 1000 字节" << "body of 4096 bytes announced";
    QTest::newRow("connection closed mid-body")
        << "http://www.videosite.example/cut.html"
        << "无法打开 http://www.videosite.example/cut.html：\n连接中途断开，内容不完整" << "Connection closed";
    QTest::newRow("connection closed before any answer")
        << "http://www.videosite.example/empty.html"
        << "无法打开 http://www.videosite.example/empty.html：\n服务器没有返回任何内容" << "Connection closed";
    QTest::newRow("redirect loop") << "http://www.videosite.example/loop.html"
                                   << "无法打开 http://www.videosite.example/loop.html：\n重定向超过 3 次"
                                   << "more than 3 redirects";
}

void TestPageRequest::failureNamesAddressAndCause()
{
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(QString, logged);

    CannedResponse stalled;
    // A raw handler writes to the socket itself, so it can promise more than it sends. This one
    // and the cut one send the same bytes; they differ only in that this one keeps the connection
    // open.
    stalled.raw = [](int socket) {
        TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        // Holds the connection, sending nothing more, until the client gives up.
        timeval patience{20, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        char buffer[256];
        // Ends when the client closes the connection (0) or when 20 seconds pass with nothing
        // received (-1), so the handler can't wait forever.
        while (::recv(socket, buffer, sizeof buffer, 0) > 0) {
        }
    };
    CannedResponse cut;
    cut.raw = [](int socket) { TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"); };
    CannedResponse empty;
    empty.raw = [](int) {};
    CannedResponse big;
    big.body = QByteArray(4096, 'x');
    CannedResponse loop;
    loop.status = 302;
    loop.headers = {{"Location", "http://www.videosite.example/loop.html"}};
    m_server->setPage(QStringLiteral("http://www.videosite.example/stall.html"), stalled);
    m_server->setPage(QStringLiteral("http://www.videosite.example/cut.html"), cut);
    m_server->setPage(QStringLiteral("http://www.videosite.example/empty.html"), empty);
    m_server->setPage(QStringLiteral("http://www.videosite.example/big.html"), big);
    m_server->setPage(QStringLiteral("http://www.videosite.example/loop.html"), loop);

    // Keeps these two hosts off the proxy. Through it, the client would reach the test server
    // instead of meeting a failed lookup or a refused connection.
    qputenv("no_proxy", "127.0.0.1,no-such-host.invalid");
    // Clears the variable on every way out, including the early returns of QFAIL and QCOMPARE. The
    // guard needs its name: an unnamed one would run at once, before the fetch.
    const auto restoreProxy = qScopeGuard([] { qunsetenv("no_proxy"); });
    // Small values make the rows fail quickly: the stalled one after about a second rather than
    // the handler's 20. The size and redirect limits appear in the expected texts, so they have to
    // be changed together with the rows.
    TransportLimits limits;
    limits.stallTime = std::chrono::seconds(1);
    limits.maxBodyBytes = 1000;
    limits.maxRedirects = 3;
    // Must be set before the fetch. It also acts as a check, since Qt Test fails the test if no
    // matching warning arrives. The address is escaped and matched literally; the cause may follow
    // it after any other text.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(address) + QStringLiteral(".*") + logged));
    try {
        fetchBody(address, QStringLiteral("GET"), QString(), limits);
        QFAIL("no failure");
    } catch (const SystemError& error) {
        QCOMPARE(error.text(), message);
    }
}

void TestPageRequest::nonHttpSchemesAreRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("logged"); // what the log says about the refusal
    const QString notAsItStands = QStringLiteral("not an http or https address as it stands");
    QTest::newRow("file") << "file:///etc/passwd" << notAsItStands;
    QTest::newRow("ftp") << "ftp://www.videosite.example/x.html" << notAsItStands;
    QTest::newRow("dict") << "dict://www.videosite.example/x" << notAsItStands;
    // Qt would fetch these, and not as they read.
    QTest::newRow("no scheme") << "www.videosite.example/albumplay/x.html" << notAsItStands;
    QTest::newRow("encoded scheme") << "http%3A%2F%2Fwww.videosite.example%2Falbumplay%2Fx.html" << notAsItStands;
    QTest::newRow("NUL") << QStringLiteral("http://www.videosite.example/albumplay/Cut") + QChar(0) +
                                QStringLiteral("Tail.html")
                         << notAsItStands;
    QTest::newRow("line feed") << "http://www.videosite.example/a\nb.html" << notAsItStands;
    QTest::newRow("C1 control") << QStringLiteral("http://www.videosite.example/a\u0085b.html") << notAsItStands;
    QTest::newRow("line separator") << QStringLiteral("http://www.videosite.example/a\u2028b.html") << notAsItStands;
    QTest::newRow("paragraph separator") << QStringLiteral("http://www.videosite.example/a\u2029b.html") << notAsItStands;
    QTest::newRow("redirect to a file") << "http://www.videosite.example/to-file.html"
                                        << QStringLiteral("redirect to file:///etc/passwd refused");
}

void TestPageRequest::nonHttpSchemesAreRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, logged);
    CannedResponse toFile;
    toFile.status = 302;
    toFile.headers = {{"Location", "file:///etc/passwd"}};
    m_server->setPage(QStringLiteral("http://www.videosite.example/to-file.html"), toFile);
    m_server->clearRequests();
    // The log names the refused scheme, also when a redirect asked for it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(logged)));
    try {
        const QString text = HttpRequestText(address, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
        QFAIL(qPrintable(QStringLiteral("fetched: ") + text.left(40)));
    } catch (const SystemError& error) {
        QCOMPARE(error.text(), QStringLiteral("无法打开 %1：\n只能打开 http 和 https 地址").arg(address));
    }
    if (!address.endsWith(QLatin1String("to-file.html")))
        QCOMPARE(m_server->requests().size(), 0);
}

// Runs the slots with a QCoreApplication, so this test needs no display, unlike one that opens a
// window.
QTEST_GUILESS_MAIN(TestPageRequest)
#include "tst_pagerequest.moc"
