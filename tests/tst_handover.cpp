// The hand-over from a web browser or a second launch to the running window:
// korvani-open's framing and answers (the real program, fed through its
// stdin), korvani: arguments, and the window's socket, each against a
// runtime folder of the test's own.

#include "handover/AddressArgument.h"
#include "handover/HandoverChannel.h"
#include "handover/MessageFrame.h"
#include "handover/RunningWindowServer.h"
#include "handover/WindowClaim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korvani;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
const QString kChromiumOrigin = QStringLiteral("chrome-extension://aenplnhcffokahngepdmngjpfcoiihli/");

QByteArray Frame(const QByteArray& body, qsizetype announced = -1)
{
    auto length = static_cast<quint32>(announced < 0 ? body.size() : announced);
    QByteArray frame;
    for (int i = 0; i < 4; ++i, length >>= 8)
        frame.append(static_cast<char>(length & 0xff));
    return frame + body;
}

QByteArray UrlMessage(const QString& url)
{
    return Frame(QJsonDocument(QJsonObject{{QStringLiteral("url"), url}}).toJson(QJsonDocument::Compact));
}

// A message of exactly the size limit: the address and padding.
QByteArray LargestMessage()
{
    QJsonObject message{{QStringLiteral("url"), kAlbum}, {QStringLiteral("pad"), QString()}};
    const qsizetype rest = kMaxMessageBytes - QJsonDocument(message).toJson(QJsonDocument::Compact).size();
    message.insert(QStringLiteral("pad"), QString(rest, QLatin1Char('x')));
    return Frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// korvani-open's answer, read by hand: length, then JSON.
QJsonObject ParseAnswer(const QByteArray& output)
{
    if (output.size() < 4)
        return {};
    const quint32 length = static_cast<quint8>(output[0]) | static_cast<quint8>(output[1]) << 8 |
                           static_cast<quint8>(output[2]) << 16 | static_cast<quint32>(static_cast<quint8>(output[3])) << 24;
    if (output.size() != 4 + static_cast<qsizetype>(length))
        return {};
    return QJsonDocument::fromJson(output.mid(4)).object();
}

// A socket file as a crashed window leaves it: bound, then abandoned.
bool LeaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

} // namespace

class TestHandover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hostAnswersOneFrame_data();
    void hostAnswersOneFrame();
    void hostGivesUpOnAStalledFrame();
    void hostStartsKorvaniDetachedWhenNoWindowRuns();
    void commandLineTool_data();
    void commandLineTool();
    void addressFromArgument_data();
    void addressFromArgument();
    void secondLaunchHandsItsArgumentOver_data();
    void secondLaunchHandsItsArgumentOver();
    void handOversWaitForTheShowTimeTasks();
    void staleSocketDoesNotStopTheClaim();
    void socketIsThisUsersOnly();
    void badClientsDoNotBlockTheWindow();

private:
    // The test itself plays the running window.
    void runWindow();
    QProcess* startKorvaniOpen(const QStringList& arguments, const QString& program = QStringLiteral(KORVANI_OPEN));

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<RunningWindowServer> m_window;
    std::unique_ptr<QSignalSpy> m_addresses;
    std::unique_ptr<QSignalSpy> m_raises;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestHandover::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestHandover::cleanup()
{
    for (auto& process : m_processes) {
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    m_addresses.reset();
    m_raises.reset();
    m_window.reset();
    m_runtime.reset();
}

void TestHandover::runWindow()
{
    WindowClaim claim = claimWindowOrHandOver({});
    QVERIFY(!claim.handedOver);
    QVERIFY(claim.lock);
    m_window = std::make_unique<RunningWindowServer>(std::move(claim.lock));
    QVERIFY(m_window->isListening());
    m_addresses = std::make_unique<QSignalSpy>(m_window.get(), &RunningWindowServer::addressHandedOver);
    m_raises = std::make_unique<QSignalSpy>(m_window.get(), &RunningWindowServer::raiseRequested);
    m_window->acceptHandOvers();
}

QProcess* TestHandover::startKorvaniOpen(const QStringList& arguments, const QString& program)
{
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    process->waitForStarted();
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

void TestHandover::hostAnswersOneFrame_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error"); // part of the error answer; empty: {"ok": true}
    QTest::addColumn<QString>("handedOver");

    QTest::newRow("http address") << UrlMessage(kAlbum) << QString() << kAlbum;
    QTest::newRow("https address, length counted in bytes")
        << UrlMessage(QStringLiteral("https://www.videosite.example/programs/view/搜索/")) << QString()
        << QStringLiteral("https://www.videosite.example/programs/view/搜索/");
    QTest::newRow("http address in another case") << UrlMessage(QStringLiteral("HTTP://WWW.VIDEOSITE.EXAMPLE/"))
                                                  << QString() << QStringLiteral("HTTP://WWW.VIDEOSITE.EXAMPLE/");
    QTest::newRow("message at the size limit") << LargestMessage() << QString() << kAlbum;
    QTest::newRow("nothing") << QByteArray() << QStringLiteral("no message") << QString();
    QTest::newRow("short length") << QByteArray("\x10\x00", 2) << QStringLiteral("cut short: 2 of 4 length bytes")
                                  << QString();
    QTest::newRow("short body") << UrlMessage(kAlbum).left(20) << QStringLiteral("cut short: 16 of") << QString();
    QTest::newRow("over the size limit") << Frame(QByteArray(10, '{'), kMaxMessageBytes + 1)
                                         << QStringLiteral("over the limit") << QString();
    QTest::newRow("length of 4 GiB") << Frame(QByteArray(), 0xffffffff) << QStringLiteral("over the limit") << QString();
    QTest::newRow("empty body") << Frame(QByteArray()) << QStringLiteral("not JSON") << QString();
    QTest::newRow("garbled body") << Frame("\xff\xfe{\"url\":") << QStringLiteral("not JSON") << QString();
    QTest::newRow("plain text") << Frame(kAlbum.toUtf8()) << QStringLiteral("not JSON") << QString();
    QTest::newRow("JSON array") << Frame("[\"http://a.example/\"]") << QStringLiteral("not a JSON object") << QString();
    QTest::newRow("no url") << Frame("{\"address\":\"http://a.example/\"}") << QStringLiteral("no \"url\"") << QString();
    QTest::newRow("url not a string") << Frame("{\"url\":42}") << QStringLiteral("not a string") << QString();
    QTest::newRow("file address") << UrlMessage(QStringLiteral("file:///etc/passwd"))
                                  << QStringLiteral("not an http or https address") << QString();
    QTest::newRow("script address") << UrlMessage(QStringLiteral("javascript:alert(1)"))
                                    << QStringLiteral("not an http or https address") << QString();
    QTest::newRow("ftp address") << UrlMessage(QStringLiteral("ftp://www.videosite.example/"))
                                 << QStringLiteral("not an http or https address") << QString();
    QTest::newRow("http without a host") << UrlMessage(QStringLiteral("http:///albumplay/x.html"))
                                         << QStringLiteral("not an http or https address") << QString();
    QTest::newRow("korvani link") << UrlMessage(QStringLiteral("korvani:") + kAlbum)
                                  << QStringLiteral("not an http or https address") << QString();
}

void TestHandover::hostAnswersOneFrame()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, error);
    QFETCH(QString, handedOver);
    runWindow();

    QProcess* host = startKorvaniOpen({kChromiumOrigin});
    host->write(input);
    host->closeWriteChannel();
    QVERIFY(host->waitForFinished(10000));
    const QJsonObject answer = ParseAnswer(host->readAllStandardOutput());
    QVERIFY2(!answer.isEmpty(), "the answer is one frame of JSON");
    if (error.isEmpty()) {
        QCOMPARE(answer, QJsonObject({{QStringLiteral("ok"), true}}));
        QCOMPARE(host->exitCode(), 0);
        QTRY_COMPARE(m_addresses->size(), 1);
        QCOMPARE(m_addresses->first().first().toString(), handedOver);
    } else {
        QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
        QVERIFY2(answer.value(QStringLiteral("error")).toString().contains(error),
                 qPrintable(answer.value(QStringLiteral("error")).toString()));
        QCOMPARE(host->exitCode(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(m_addresses->size(), 0);
    }
}

void TestHandover::hostGivesUpOnAStalledFrame()
{
    // The browser keeps the pipe open but never sends the rest.
    QProcess* host = startKorvaniOpen({QStringLiteral("/usr/lib/mozilla/native-messaging-hosts/org.trelvane.korvani.json"),
                                       QStringLiteral("korvani@trelvane.example")});
    QElapsedTimer clock;
    clock.start();
    host->write(UrlMessage(kAlbum).left(10));
    QVERIFY(host->waitForFinished(10000));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    const QJsonObject answer = ParseAnswer(host->readAllStandardOutput());
    QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
    QVERIFY(answer.value(QStringLiteral("error")).toString().contains(QStringLiteral("no complete message")));
}

void TestHandover::hostStartsKorvaniDetachedWhenNoWindowRuns()
{
    // korvani-open starts the korvani beside it: here, one that reports how
    // it was started.
    QTemporaryDir bin;
    const QString program = bin.filePath(QStringLiteral("korvani-open"));
    QVERIFY(QFile::copy(QStringLiteral(KORVANI_OPEN), program));
    QFile korvani(bin.filePath(QStringLiteral("korvani")));
    QVERIFY(korvani.open(QIODevice::WriteOnly));
    korvani.write("#!/bin/sh\n"
                  "report=\"$(dirname \"$0\")/started\"\n"
                  "stdin=$(readlink /proc/$$/fd/0) stdout=$(readlink /proc/$$/fd/1)\n"
                  "printf '%s\\n' \"$stdin\" \"$stdout\" \"$#\" \"$1\" >\"$report.part\"\n"
                  "mv \"$report.part\" \"$report\"\n");
    korvani.close();
    korvani.setPermissions(korvani.permissions() | QFile::ExeOwner);

    QProcess* host = startKorvaniOpen({kChromiumOrigin}, program);
    host->write(UrlMessage(kAlbum));
    QVERIFY(host->waitForFinished(10000));
    QCOMPARE(ParseAnswer(host->readAllStandardOutput()), QJsonObject({{QStringLiteral("ok"), true}}));

    QFile report(bin.filePath(QStringLiteral("started")));
    QTRY_VERIFY(report.exists());
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 4), (QStringList{QStringLiteral("/dev/null"), QStringLiteral("/dev/null"), QStringLiteral("1"), kAlbum}));
}

void TestHandover::commandLineTool_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("handedOver");

    QTest::newRow("address") << QStringList{kAlbum} << 0 << kAlbum;
    QTest::newRow("korvani link") << QStringList{QStringLiteral("korvani:") + kAlbum} << 0 << kAlbum;
    QTest::newRow("file address") << QStringList{QStringLiteral("file:///etc/passwd")} << 1 << QString();
    QTest::newRow("no address") << QStringList{} << 2 << QString();
    QTest::newRow("two addresses") << QStringList{kAlbum, kAlbum} << 2 << QString();
}

void TestHandover::commandLineTool()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, handedOver);
    runWindow();

    QProcess* tool = startKorvaniOpen(arguments);
    QVERIFY(tool->waitForFinished(10000));
    QCOMPARE(tool->exitCode(), status);
    QVERIFY(tool->readAllStandardOutput().isEmpty());
    if (status == 0) {
        QTRY_COMPARE(m_addresses->size(), 1);
        QCOMPARE(m_addresses->first().first().toString(), handedOver);
    } else {
        QVERIFY(!tool->readAllStandardError().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(m_addresses->size(), 0);
    }
}

void TestHandover::addressFromArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("address");

    QTest::newRow("plain address") << kAlbum << kAlbum;
    QTest::newRow("link") << QStringLiteral("korvani:") + kAlbum << kAlbum;
    QTest::newRow("link, scheme in capitals") << QStringLiteral("KORVANI:https://a.example/x") << QStringLiteral("https://a.example/x");
    QTest::newRow("encoded http") << QStringLiteral("korvani:http%3A%2F%2Fa.example%2Falbumplay%2Fx.html")
                                  << QStringLiteral("http://a.example/albumplay/x.html");
    QTest::newRow("encoded https, any case") << QStringLiteral("korvani:HTTPS%3a%2f%2fa.example%2F")
                                             << QStringLiteral("HTTPS://a.example/");
    QTest::newRow("decoded once only") << QStringLiteral("korvani:http%3A%2F%2Fa.example%2F%253F")
                                       << QStringLiteral("http://a.example/%3F");
    QTest::newRow("encoded UTF-8") << QStringLiteral("korvani:http%3A%2F%2Fa.example%2F%E6%90%9C")
                                   << QStringLiteral("http://a.example/搜");
    QTest::newRow("escapes in a plain address stay") << QStringLiteral("korvani:http://a.example/%41")
                                                     << QStringLiteral("http://a.example/%41");
    QTest::newRow("other text is not decoded") << QStringLiteral("korvani:ftp%3A%2F%2Fa.example")
                                               << QStringLiteral("ftp%3A%2F%2Fa.example");
    QTest::newRow("empty link") << QStringLiteral("korvani:") << QString();
    QTest::newRow("another scheme") << QStringLiteral("korvanix:http://a.example/") << QStringLiteral("korvanix:http://a.example/");
}

void TestHandover::addressFromArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, address);
    QCOMPARE(korvani::addressFromArgument(argument), address);
}

void TestHandover::secondLaunchHandsItsArgumentOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("address"); // empty: the window is only raised

    QTest::newRow("address") << QStringList{kAlbum} << kAlbum;
    QTest::newRow("encoded korvani link") << QStringList{QStringLiteral("korvani:http%3A%2F%2Fa.example%2F")}
                                          << QStringLiteral("http://a.example/");
    QTest::newRow("any text: the window's rules judge it") << QStringList{QStringLiteral("not an address")}
                                                           << QStringLiteral("not an address");
    QTest::newRow("no argument") << QStringList{} << QString();
    QTest::newRow("two arguments") << QStringList{kAlbum, kAlbum} << QString();
}

void TestHandover::secondLaunchHandsItsArgumentOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, address);
    runWindow();

    QElapsedTimer clock;
    clock.start();
    const WindowClaim second = claimWindowOrHandOver(arguments);
    QVERIFY(second.handedOver);
    QVERIFY(!second.lock);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    if (address.isEmpty()) {
        QTRY_COMPARE(m_raises->size(), 1);
        QCOMPARE(m_addresses->size(), 0);
    } else {
        QTRY_COMPARE(m_addresses->size(), 1);
        QCOMPARE(m_addresses->first().first().toString(), address);
        QCOMPARE(m_raises->size(), 0);
    }
}

void TestHandover::handOversWaitForTheShowTimeTasks()
{
    WindowClaim claim = claimWindowOrHandOver({});
    RunningWindowServer window(std::move(claim.lock));
    QSignalSpy addresses(&window, &RunningWindowServer::addressHandedOver);
    QVERIFY(claimWindowOrHandOver({kAlbum}).handedOver);
    QVERIFY(claimWindowOrHandOver({kAlbum + QStringLiteral("?2")}).handedOver);
    QCoreApplication::processEvents();
    window.acceptHandOvers();
    QTRY_COMPARE(addresses.size(), 2);
    QCOMPARE(addresses.at(0).first().toString(), kAlbum);
    QCOMPARE(addresses.at(1).first().toString(), kAlbum + QStringLiteral("?2"));
}

void TestHandover::staleSocketDoesNotStopTheClaim()
{
    QVERIFY(LeaveStaleSocket(handoverSocketPath()));
    // Nobody listens: a launch finds no window at once instead of waiting.
    QLocalSocket probe;
    probe.connectToServer(handoverSocketPath());
    QVERIFY(!probe.waitForConnected(1000));

    runWindow();
    QVERIFY(claimWindowOrHandOver({kAlbum}).handedOver);
    QTRY_COMPARE(m_addresses->size(), 1);
}

void TestHandover::socketIsThisUsersOnly()
{
    runWindow();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(handoverSocketPath()) & others, QFile::Permissions());
    QVERIFY(QFile::permissions(handoverSocketPath()) & QFile::WriteOwner);
}

void TestHandover::badClientsDoNotBlockTheWindow()
{
    runWindow();
    QLocalSocket silent;
    silent.connectToServer(handoverSocketPath());
    QVERIFY(silent.waitForConnected(1000));
    QLocalSocket oversize;
    oversize.connectToServer(handoverSocketPath());
    QVERIFY(oversize.waitForConnected(1000));
    oversize.write(Frame(QByteArray(100, 'x'), 1 << 20));
    QSignalSpy refused(&oversize, &QLocalSocket::disconnected);

    QVERIFY(claimWindowOrHandOver({kAlbum}).handedOver);
    QTRY_COMPARE(m_addresses->size(), 1);
    QCOMPARE(m_addresses->first().first().toString(), kAlbum);
    QTRY_COMPARE(refused.size(), 1);
    QCOMPARE(silent.state(), QLocalSocket::ConnectedState);
}

QTEST_GUILESS_MAIN(TestHandover)
#include "tst_handover.moc"
