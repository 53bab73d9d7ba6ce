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
#include <QEventLoop>
#include <QThread>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>

#include <QDir>
#include <QHostInfo>

#include <csignal>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvani;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
// As the first argument this makes korvani-open answer in frames on stdin and stdout, as
// hostAnswersOneFrame relies on. Plain addresses in commandLineTool leave stdout empty and are
// judged by the exit status instead.
const QString kChromiumOrigin = QStringLiteral("chrome-extension://aenplnhcffokahngepdmngjpfcoiihli/");
// The test's window refuses what its check refuses, with this reason.
const QString kRefusedMarker = QStringLiteral("refuse-me");
const QString kRefusal = QStringLiteral("这个地址不要");

// runWindow() installs this as the window's address check. An empty string means the address is
// accepted; other text is the refusal, and the tests expect that text back at the client.
QString TestCheck(const QString& address)
{
    return address.contains(kRefusedMarker) ? kRefusal : QString();
}

// Entries of /proc/self/fd are links, and those of sockets and pipes point at names such as
// "socket:[123]" that are no real paths. QDir::System is what lists them besides the ordinary
// files.
int OpenFileCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Restores the open-file limit a test lowered.
struct FileLimitGuard {
    rlimit saved{};
    FileLimitGuard() { ::getrlimit(RLIMIT_NOFILE, &saved); }
    ~FileLimitGuard() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    // Lowers the soft limit and leaves the hard one alone, so that the destructor may raise the
    // soft limit again without privileges.
    bool lowerTo(rlim_t soft)
    {
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        return ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
};

// A process of its own that opens `count` connections to the socket and
// holds them, silent, until it is killed; it writes one byte to `ready` when
// all are open.
pid_t StartSilentClients(const QString& socketPath, int count, int ready)
{
    // Encoded before the fork, so the child has only to copy the bytes.
    const QByteArray name = QFile::encodeName(socketPath);
    const pid_t pid = ::fork();
    // The parent leaves here with the child's pid, or with -1 if the fork failed, which is why
    // callers check for a value above 0 before they kill or wait for it.
    if (pid != 0)
        return pid;
    // The child inherits the limit a FileLimitGuard may have lowered in the test. It raises its
    // own soft limit to the hard one, or a flood of 400 sockets would run out of descriptors on
    // the client's side and not test the window.
    rlimit plenty{};
    ::getrlimit(RLIMIT_NOFILE, &plenty);
    plenty.rlim_cur = plenty.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &plenty);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The braces above zeroed sun_path, so the copied name is null-terminated as long as it is
    // shorter than the array. That is one reason the tests use a short temporary folder.
    std::copy(name.begin(), name.end(), address.sun_path);
    // connect() on a blocking Unix socket waits while the listener's queue is full. With many
    // clients the ready byte therefore comes only as the window accepts, so the test must keep its
    // event loop running while it waits for it.
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    const char byte = 'r';
    (void)!::write(ready, &byte, 1);
    // The child must not return: it is a copy of the test process and would run the rest of the
    // test a second time. Killing it makes the kernel close its connections.
    for (;;)
        ::pause();
}

// Another launch, from a thread of its own: the test's event loop runs the
// window meanwhile, as the window's process would.
WindowClaim Launch(const QStringList& arguments)
{
    // Written by the launch's thread and read here only after wait(), so the two threads do not
    // touch it at the same time.
    WindowClaim claim;
    QEventLoop loop;
    // claimWindowOrHandOver() returns only with the window's verdict, and the window lives in the
    // calling thread. Called directly, it would block the event loop that has to produce that
    // verdict.
    std::unique_ptr<QThread> launch(QThread::create([&] { claim = claimWindowOrHandOver(arguments); }));
    // Connected before the start so that a quick launch cannot finish unnoticed. The signal comes
    // from the other thread and is queued to this one, so it still ends the loop if it was sent
    // before exec() began.
    QObject::connect(launch.get(), &QThread::finished, &loop, &QEventLoop::quit);
    launch->start();
    loop.exec();
    // finished() is emitted shortly before the thread has really ended, and destroying a QThread
    // that still runs aborts the program.
    launch->wait();
    return claim;
}

// Waits for a process with the event loop running: the test's window must
// answer it meanwhile.
bool Finished(QProcess* process)
{
    if (process->state() == QProcess::NotRunning)
        return true;
    // No events are handled between the state check and this line, so the process cannot finish
    // unseen in between. After 10 seconds without the signal the function returns false and the
    // caller's QVERIFY fails.
    QSignalSpy finished(process, &QProcess::finished);
    return finished.wait(10000);
}

bool Readable(int fd)
{
    // A timeout of 0 makes this a look, not a wait. A connection the other side has closed counts
    // as readable too, which waitingClientOutlastsLaterSilentOnes uses to count the clients that
    // were dropped.
    pollfd wanted{fd, POLLIN, 0};
    return ::poll(&wanted, 1, 0) == 1;
}

QByteArray Frame(const QByteArray& body, qsizetype announced = -1)
{
    // The length goes out as four bytes, lowest first: 300 is 0x12c and becomes 2c 01 00 00.
    // Passing `announced` makes the frame claim a length its body does not have; a negative value
    // means the true size.
    auto length = static_cast<quint32>(announced < 0 ? body.size() : announced);
    QByteArray frame;
    for (int i = 0; i < 4; ++i, length >>= 8)
        frame.append(static_cast<char>(length & 0xff));
    return frame + body;
}

QByteArray UrlMessage(const QString& url)
{
    // toJson() returns UTF-8, so Frame() counts bytes and not characters.
    return Frame(QJsonDocument(QJsonObject{{QStringLiteral("url"), url}}).toJson(QJsonDocument::Compact));
}

// A message of exactly the size limit: the address and padding.
QByteArray LargestMessage()
{
    QJsonObject message{{QStringLiteral("url"), kAlbum}, {QStringLiteral("pad"), QString()}};
    // Measured with an empty pad, the object already has its quotes, commas and both keys. Each x
    // then adds exactly one byte, so filling the rest brings the body to kMaxMessageBytes and not
    // one byte more. A character that JSON escapes would break that sum.
    const qsizetype rest = kMaxMessageBytes - QJsonDocument(message).toJson(QJsonDocument::Compact).size();
    message.insert(QStringLiteral("pad"), QString(rest, QLatin1Char('x')));
    return Frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// korvani-open's answer, read by hand: length, then JSON.
QJsonObject ParseAnswer(const QByteArray& output)
{
    if (output.size() < 4)
        return {};
    // Each byte passes through quint8 because char may be signed: 0x80 would otherwise spread ones
    // over the higher bits. The last byte is widened to quint32 first, so that its shift by 24
    // does not reach an int's sign bit.
    const quint32 length = static_cast<quint8>(output[0]) | static_cast<quint8>(output[1]) << 8 |
                           static_cast<quint8>(output[2]) << 16 | static_cast<quint32>(static_cast<quint8>(output[3])) << 24;
    // The length must account for the whole output. The 11 bytes of {"ok":true} need 15 in all;
    // one stray byte on stdout, or a second frame, gives an empty object and fails the test that
    // asked.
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
    // Closing a Unix socket does not remove its file, so the path stays with nobody behind it and
    // connections to it are refused.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

} // namespace

// Each test, and each row of its data, gets a fresh runtime folder from init(). Tests that need a
// running window call runWindow() first, and the server then lives in the test's own thread: it
// accepts and answers only while the event loop turns, through Finished(), Launch() or a QTRY
// macro. Programs under test are real child processes that find the window through the inherited
// XDG_RUNTIME_DIR. cleanup() takes it all down, after a failed check as well.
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
    void activationTokenGoesWithTheHandOver();
    void overLongAddressIsRefusedWithItsReason();
    void staleSocketDoesNotStopTheClaim();
    void socketIsThisUsersOnly();
    void badClientsDoNotBlockTheWindow();
    void connectionFloodMeetsTheClientCap();
    void silentFloodMakesRoomForAHandOver();
    void waitingClientOutlastsLaterSilentOnes();
    void silentClientGetsASecond();
    void serverClosedByQtListensAgain();
    void removedSocketIsMadeAgain();
    void lockNamingAnotherProcessCostsNoWait();
    void launcherHandsOverWithoutTheWindowProgram();
    void launcherBecomesTheRightProgram_data();
    void launcherBecomesTheRightProgram();
    void launcherLoadsNoQt();
    void runtimeFolderMustBePrivate_data();
    void runtimeFolderMustBePrivate();

private:
    // The test itself plays the running window.
    void runWindow();
    // The process stays owned by m_processes; the pointer is good until cleanup().
    QProcess* startKorvaniOpen(const QStringList& arguments, const QString& program = QStringLiteral(KORVANI_OPEN));

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<RunningWindowServer> m_window;
    // The three spies listen to m_window and are filled only after runWindow(); before that they
    // are null.
    std::unique_ptr<QSignalSpy> m_addresses;
    std::unique_ptr<QSignalSpy> m_raises;
    std::unique_ptr<QSignalSpy> m_refusals;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestHandover::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    // Set in the test's own environment, so that both claims made in this process and the programs
    // it starts look in this folder and not in the user's real one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestHandover::cleanup()
{
    // Children go first: a test that failed halfway may have left one running, still using the
    // socket or the folder.
    for (auto& process : m_processes) {
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    m_addresses.reset();
    m_raises.reset();
    m_refusals.reset();
    // The window goes before the folder, since its socket and its lock file lie in there.
    m_window.reset();
    m_runtime.reset();
}

void TestHandover::runWindow()
{
    // The runtime folder is new, so nobody holds the lock and this claim must win it.
    WindowClaim claim = claimWindowOrHandOver({});
    QVERIFY(!claim.handedOver);
    QVERIFY(claim.lock);
    // The server takes the lock over and keeps it while it lives. Resetting m_window is therefore
    // how a test ends the window.
    m_window = std::make_unique<RunningWindowServer>(std::move(claim.lock));
    QVERIFY(m_window->isListening());
    m_addresses = std::make_unique<QSignalSpy>(m_window.get(), &RunningWindowServer::addressHandedOver);
    m_raises = std::make_unique<QSignalSpy>(m_window.get(), &RunningWindowServer::raiseRequested);
    m_refusals = std::make_unique<QSignalSpy>(m_window.get(), &RunningWindowServer::addressRefused);
    // No events have been handled since the server began to listen, so no client can be judged
    // before the check is in place.
    m_window->setAddressCheck(TestCheck);
}

// Starts korvani-open, or another program such as a copy of the launcher. The vector holds
// pointers, so the QProcess returned earlier stays where it is when a later start makes the vector
// grow.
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
    // The two Chinese characters are two units in a QString but six bytes in UTF-8. A length
    // counted in characters would cut the message four bytes short.
    QTest::newRow("https address, length counted in bytes")
        << UrlMessage(QStringLiteral("https://www.videosite.example/programs/view/搜索/")) << QString()
        << QStringLiteral("https://www.videosite.example/programs/view/搜索/");
    QTest::newRow("http address in another case") << UrlMessage(QStringLiteral("HTTP://WWW.VIDEOSITE.EXAMPLE/"))
                                                  << QString() << QStringLiteral("HTTP://WWW.VIDEOSITE.EXAMPLE/");
    QTest::newRow("message at the size limit") << LargestMessage() << QString() << kAlbum;
    QTest::newRow("nothing") << QByteArray() << QStringLiteral("no message") << QString();
    // The size is given because the second byte is a zero, which would end a plain string literal
    // after one byte.
    QTest::newRow("short length") << QByteArray("\x10\x00", 2) << QStringLiteral("cut short: 2 of 4 length bytes")
                                  << QString();
    // 20 bytes are the 4 of the length and 16 of the body, hence the "16 of" in the expected
    // error.
    QTest::newRow("short body") << UrlMessage(kAlbum).left(20) << QStringLiteral("cut short: 16 of") << QString();
    // Ten bytes are sent while one more than the limit is announced. The error must be about the
    // limit and not about a short body, so the length has to be judged before the body is read.
    QTest::newRow("over the size limit") << Frame(QByteArray(10, '{'), kMaxMessageBytes + 1)
                                         << QStringLiteral("over the limit") << QString();
    // 0xffffffff stays positive in a 64-bit qsizetype, so Frame() writes it as it is. A reader
    // that took the four bytes for a signed int would see -1, which is below the limit.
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
    // After three slashes the host is empty, so the right scheme alone is not enough.
    QTest::newRow("http without a host") << UrlMessage(QStringLiteral("http:///albumplay/x.html"))
                                         << QStringLiteral("not an http or https address") << QString();
    // The korvani: prefix is understood on the command line, as commandLineTool shows, but not in
    // a browser's message.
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
    // The end of input follows once the written bytes are out. It lets the short rows be reported
    // as cut short; with the pipe left open they would run into the time limit that
    // hostGivesUpOnAStalledFrame tests.
    host->closeWriteChannel();
    QVERIFY(Finished(host));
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
        // Gives a signal that was still under way the chance to arrive, so that the zero below
        // means something.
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
    // Ten bytes: the whole length and the first 6 bytes of the body. The write channel stays open,
    // so korvani-open cannot tell from an end of input that nothing more will come. No window is
    // needed, because the frame is never complete.
    host->write(UrlMessage(kAlbum).left(10));
    QVERIFY(Finished(host));
    // Finished() would wait up to 10 seconds, so this tighter bound is what checks that
    // korvani-open's own time limit works.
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
    // korvani-open is copied because it looks for korvani in its own folder, and the one beside
    // the built program must not be started here.
    const QString program = bin.filePath(QStringLiteral("korvani-open"));
    QVERIFY(QFile::copy(QStringLiteral(KORVANI_OPEN), program));
    QFile korvani(bin.filePath(QStringLiteral("korvani")));
    QVERIFY(korvani.open(QIODevice::WriteOnly));
    // The script notes where its stdin and stdout lead, the number of its arguments and the first
    // of them. It writes to started.part and renames that, so once "started" exists it is
    // complete.
    korvani.write("#!/bin/sh\n"
                  "report=\"$(dirname \"$0\")/started\"\n"
                  "stdin=$(readlink /proc/$$/fd/0) stdout=$(readlink /proc/$$/fd/1)\n"
                  "printf '%s\\n' \"$stdin\" \"$stdout\" \"$#\" \"$1\" >\"$report.part\"\n"
                  "mv \"$report.part\" \"$report\"\n");
    // Closed before it is run: Linux refuses to execute a file that is still open for writing.
    korvani.close();
    korvani.setPermissions(korvani.permissions() | QFile::ExeOwner);

    QProcess* host = startKorvaniOpen({kChromiumOrigin}, program);
    // The write channel is not closed, as a browser would not close it either: one complete frame
    // must be enough for an answer.
    host->write(UrlMessage(kAlbum));
    QVERIFY(Finished(host));
    QCOMPARE(ParseAnswer(host->readAllStandardOutput()), QJsonObject({{QStringLiteral("ok"), true}}));

    QFile report(bin.filePath(QStringLiteral("started")));
    // The started program is detached and may still be at work after korvani-open has ended, so
    // its report is waited for.
    QTRY_VERIFY(report.exists());
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'));
    // Both streams must be /dev/null: a korvani that inherited the browser's pipes could hold them
    // open or write into the answers. The text ends in a newline, so split() yields a fifth, empty
    // line, which mid() leaves out.
    QCOMPARE(lines.mid(0, 4), (QStringList{QStringLiteral("/dev/null"), QStringLiteral("/dev/null"), QStringLiteral("1"), kAlbum}));
}

void TestHandover::commandLineTool_data()
{
    QTest::addColumn<QStringList>("arguments");
    // 0 means the window took the address, 1 that it was refused, by korvani-open or by the
    // window, and 2 that there was not exactly one argument.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("handedOver");

    QTest::newRow("address") << QStringList{kAlbum} << 0 << kAlbum;
    QTest::newRow("korvani link") << QStringList{QStringLiteral("korvani:") + kAlbum} << 0 << kAlbum;
    QTest::newRow("file address") << QStringList{QStringLiteral("file:///etc/passwd")} << 1 << QString();
    QTest::newRow("refused by the window") << QStringList{kAlbum + QStringLiteral("?") + kRefusedMarker} << 1 << QString();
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
    QVERIFY(Finished(tool));
    QCOMPARE(tool->exitCode(), status);
    QVERIFY(tool->readAllStandardOutput().isEmpty());
    if (status == 0) {
        QTRY_COMPARE(m_addresses->size(), 1);
        QCOMPARE(m_addresses->first().first().toString(), handedOver);
    } else {
        const QString error = QString::fromUtf8(tool->readAllStandardError());
        QVERIFY(!error.isEmpty());
        // value(0) gives an empty string for the row without arguments, where at(0) would be out
        // of range.
        if (arguments.value(0).contains(kRefusedMarker))
            QVERIFY2(error.contains(kRefusal), qPrintable(error));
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
    // %253F becomes %3F after one decoding. A second one would make it a question mark and turn
    // the end of the path into the start of a query.
    QTest::newRow("decoded once only") << QStringLiteral("korvani:http%3A%2F%2Fa.example%2F%253F")
                                       << QStringLiteral("http://a.example/%3F");
    QTest::newRow("encoded UTF-8") << QStringLiteral("korvani:http%3A%2F%2Fa.example%2F%E6%90%9C")
                                   << QStringLiteral("http://a.example/搜");
    QTest::newRow("escapes in a plain address stay") << QStringLiteral("korvani:http://a.example/%41")
                                                     << QStringLiteral("http://a.example/%41");
    QTest::newRow("other text is not decoded") << QStringLiteral("korvani:ftp%3A%2F%2Fa.example")
                                               << QStringLiteral("ftp%3A%2F%2Fa.example");
    QTest::newRow("empty link") << QStringLiteral("korvani:") << QString();
    // The prefix counts only together with its colon: "korvanix:" begins with the same letters and
    // stays whole.
    QTest::newRow("another scheme") << QStringLiteral("korvanix:http://a.example/") << QStringLiteral("korvanix:http://a.example/");
}

void TestHandover::addressFromArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, address);
    // The namespace is spelled out because inside this class the plain name means the test method,
    // which hides the function under test.
    QCOMPARE(korvani::addressFromArgument(argument), address);
}

void TestHandover::secondLaunchHandsItsArgumentOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("address"); // empty: the window is only raised
    QTest::addColumn<bool>("refused");

    QTest::newRow("address") << QStringList{kAlbum} << kAlbum << false;
    QTest::newRow("encoded korvani link") << QStringList{QStringLiteral("korvani:http%3A%2F%2Fa.example%2F")}
                                          << QStringLiteral("http://a.example/") << false;
    QTest::newRow("any text: the window's rules judge it") << QStringList{QStringLiteral("not an address")}
                                                           << QStringLiteral("not an address") << false;
    QTest::newRow("refused: the reason comes back") << QStringList{kRefusedMarker} << kRefusedMarker << true;
    QTest::newRow("no argument") << QStringList{} << QString() << false;
    // Two arguments are no address to choose from, so the launch hands nothing over and only
    // raises the window.
    QTest::newRow("two arguments") << QStringList{kAlbum, kAlbum} << QString() << false;
}

void TestHandover::secondLaunchHandsItsArgumentOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, address);
    QFETCH(bool, refused);
    runWindow();

    QElapsedTimer clock;
    clock.start();
    const WindowClaim second = Launch(arguments);
    QVERIFY(second.handedOver);
    // A launch ends in one of two ways: it handed over, or it holds the lock and is the window
    // itself. Both at once would mean two windows.
    QVERIFY(!second.lock);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The verdict is known when the launch returns.
    QCOMPARE(second.handedOver->message, refused ? kRefusal : QString());
    // Checked without waiting: the refusal came back through the window, so the window must have
    // reported it before the launch returned.
    QCOMPARE(m_refusals->size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(m_addresses->size(), 0);
        QCOMPARE(m_raises->size(), 0);
    } else if (address.isEmpty()) {
        QTRY_COMPARE(m_raises->size(), 1);
        QCOMPARE(m_addresses->size(), 0);
    } else {
        QTRY_COMPARE(m_addresses->size(), 1);
        QCOMPARE(m_addresses->first().first().toString(), address);
        QCOMPARE(m_raises->size(), 0);
    }
}

void TestHandover::activationTokenGoesWithTheHandOver()
{
    runWindow();
    // runWindow() has no spy for this signal, so the test makes its own, before the first launch
    // can send a token.
    QSignalSpy tokens(m_window.get(), &RunningWindowServer::activationTokenReceived);
    // Launch() runs in this process and reads the variables from here; korvani-open inherits them
    // as a child. Both are therefore set once for the two halves of the test.
    qputenv("XDG_ACTIVATION_TOKEN", "wayland-token");
    qputenv("DESKTOP_STARTUP_ID", "launcher-42_TIME1234");
    // A guard, because a failed check returns early and the tokens would otherwise stay in the
    // environment for the tests after this one.
    const auto unset = qScopeGuard([] {
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("DESKTOP_STARTUP_ID");
    });
    QVERIFY(Launch({}).handedOver);
    QCOMPARE(tokens.size(), 1);
    const auto token = tokens.first().first().value<ActivationToken>();
    QCOMPARE(token.wayland, QStringLiteral("wayland-token"));
    QCOMPARE(token.x11, QStringLiteral("launcher-42_TIME1234"));
    QCOMPARE(m_raises->size(), 1);

    // korvani-open passes it on as well.
    QProcess* tool = startKorvaniOpen({kAlbum});
    QVERIFY(Finished(tool));
    QTRY_COMPARE(tokens.size(), 2);
    QCOMPARE(tokens.last().first().value<ActivationToken>().x11, QStringLiteral("launcher-42_TIME1234"));
}

void TestHandover::overLongAddressIsRefusedWithItsReason()
{
    runWindow();
    const QString longAddress = QStringLiteral("http://www.videosite.example/albumplay/") +
                                QString(70000, QLatin1Char('A')) + QStringLiteral(".html");
    QProcess* tool = startKorvaniOpen({longAddress});
    QVERIFY(Finished(tool));
    QCOMPARE(tool->exitCode(), 1);
    const QString error = QString::fromUtf8(tool->readAllStandardError());
    QVERIFY2(error.contains(QStringLiteral("over the limit")), qPrintable(error));

    const WindowClaim second = Launch(
        {QStringLiteral("korvani:http%3A%2F%2Fa.example%2F") + QString(100 * 1024, QLatin1Char('B')) + QStringLiteral(".html")});
    // A refused hand-over is still a hand-over: the message carries the reason, and the launch
    // does not become a window of its own.
    QVERIFY(second.handedOver);
    QVERIFY2(second.handedOver->message.contains(QStringLiteral("over the limit")), qPrintable(second.handedOver->message));
    QCoreApplication::processEvents();
    QCOMPARE(m_addresses->size(), 0);
}

void TestHandover::staleSocketDoesNotStopTheClaim()
{
    // Left behind before the window starts: runWindow() must then listen at a path where a socket
    // file already lies.
    QVERIFY(LeaveStaleSocket(handoverSocketPath()));
    // Nobody listens: a launch finds no window at once instead of waiting.
    QLocalSocket probe;
    probe.connectToServer(handoverSocketPath());
    QVERIFY(!probe.waitForConnected(1000));

    runWindow();
    QVERIFY(Launch({kAlbum}).handedOver);
    QTRY_COMPARE(m_addresses->size(), 1);
}

void TestHandover::socketIsThisUsersOnly()
{
    runWindow();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    // The mask leaves out the owner's bits, so this compares only what the group and others may
    // do. Connecting to a Unix socket needs write permission on its file, hence the check on the
    // owner's bit that follows.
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
    // Announces 1 << 20, that is 1048576 bytes, and sends 100. The window must drop the client on
    // the length alone, without waiting for the rest.
    oversize.write(Frame(QByteArray(100, 'x'), 1 << 20));
    QSignalSpy refused(&oversize, &QLocalSocket::disconnected);

    QVERIFY(Launch({kAlbum}).handedOver);
    QTRY_COMPARE(m_addresses->size(), 1);
    QCOMPARE(m_addresses->first().first().toString(), kAlbum);
    QTRY_COMPARE(refused.size(), 1);
    // The client that sent nothing must not be dropped along with the bad one. It has about a
    // second before its own time is up, as silentClientGetsASecond shows, so the steps above have
    // to be quick.
    QCOMPARE(silent.state(), QLocalSocket::ConnectedState);
}

void TestHandover::connectionFloodMeetsTheClientCap()
{
    runWindow();
    FileLimitGuard limit;
    // Room for the cap and a few more, far fewer than the flood.
    const int before = OpenFileCount();
    QVERIFY(limit.lowerTo(static_cast<rlim_t>(before + RunningWindowServer::kMaxClients + 24)));
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t flood = StartSilentClients(handoverSocketPath(), 400, ready[1]);
    QVERIFY(flood > 0);
    const auto stop = [&] {
        ::kill(flood, SIGKILL);
        ::waitpid(flood, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    };
    auto stopFlood = qScopeGuard(stop);
    // The test keeps its own copy of ready[1] open, so the pipe becomes readable through the
    // child's byte and not through a hang-up if the child dies early.
    QTRY_VERIFY_WITH_TIMEOUT(Readable(ready[0]), 30000);
    QVERIFY(m_window->isListening());
    QVERIFY(QFile::exists(handoverSocketPath()));
    // The margin of 8 is well under the 24 the limit leaves free. Passing shows that the cap held
    // the number down and not the lack of descriptors.
    QVERIFY2(OpenFileCount() <= before + RunningWindowServer::kMaxClients + 8, qPrintable(QString::number(OpenFileCount())));
    // The guard is there for a check that fails above. From here the flood is stopped by hand, and
    // without the dismissal the same pid would be killed and the same descriptors closed twice.
    stopFlood.dismiss();
    stop();

    // The flood's connections are let go as the window notices them gone.
    bool accepted = false;
    // QTRY evaluates its expression again after it has succeeded. `accepted` remembers the
    // success, or a second launch would hand the address over again and the count below would be
    // 2. A launch that comes back with a message is tried again.
    QTRY_VERIFY_WITH_TIMEOUT(accepted || (accepted = Launch({kAlbum}).handedOver->message.isEmpty()), 10000);
    QCOMPARE(m_addresses->size(), 1);
}

void TestHandover::silentFloodMakesRoomForAHandOver()
{
    // Far more silent connections than the cap, held open while a user's
    // click hands an address over: the oldest silent ones make room for it.
    runWindow();
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t flood = StartSilentClients(handoverSocketPath(), 200, ready[1]);
    QVERIFY(flood > 0);
    const auto stopFlood = qScopeGuard([&] {
        ::kill(flood, SIGKILL);
        ::waitpid(flood, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    });
    QTRY_VERIFY_WITH_TIMEOUT(Readable(ready[0]), 30000);

    QProcess* tool = startKorvaniOpen({kAlbum});
    QVERIFY(Finished(tool));
    QVERIFY2(tool->exitCode() == 0, tool->readAllStandardError().constData());
    // Exit status 0 already carries the window's acceptance, so there is nothing left to wait for.
    QCOMPARE(m_addresses->size(), 1);
    QCOMPARE(m_addresses->first().first().toString(), kAlbum);
}

void TestHandover::waitingClientOutlastsLaterSilentOnes()
{
    // At the cap the oldest silent client makes room, not the newest: a real
    // client that connected before the last silent one, and has not sent yet,
    // is still served when it sends.
    runWindow();
    const QByteArray name = QFile::encodeName(handoverSocketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    std::vector<int> clients;
    const auto closeClients = qScopeGuard([&] {
        for (int fd : clients)
            ::close(fd);
    });
    constexpr int kWaiting = RunningWindowServer::kMaxClients; // the 33rd; one silent comes after it
    // With a cap of 32 this makes 34 clients, numbers 0 to 33. Clients 0 and 1 have to make room,
    // 32 is the one that will send, and 33 comes after it.
    for (int i = 0; i < RunningWindowServer::kMaxClients + 2; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        clients.push_back(fd);
        // No events are handled in this loop, so the connections wait in the listener's queue,
        // which must have room for them all: connect() would otherwise block the thread that has
        // to accept.
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // The window takes them in the order they connected; two make room, and
    // their hang-up tells that all have been taken.
    QTRY_COMPARE(std::count_if(clients.cbegin(), clients.cend(), Readable), 2);

    const QByteArray message = UrlMessage(kAlbum);
    ::send(clients[kWaiting], message.constData(), message.size(), MSG_NOSIGNAL);
    QTRY_COMPARE(m_addresses->size(), 1);
    QCOMPARE(m_addresses->first().first().toString(), kAlbum);
    // Waiting here keeps the event loop turning until the answer is there. Calling recv() straight
    // away would block the very thread that writes it.
    QTRY_VERIFY(Readable(clients[kWaiting]));
    char answer[256];
    const ssize_t got = ::recv(clients[kWaiting], answer, sizeof answer, 0);
    QVERIFY(got > 0);
    QCOMPARE(ParseAnswer(QByteArray(answer, got)).value(QStringLiteral("ok")).toBool(), true);
}

void TestHandover::silentClientGetsASecond()
{
    runWindow();
    QLocalSocket silent;
    // Made before the connection, so that a drop cannot be missed however early it comes.
    QSignalSpy dropped(&silent, &QLocalSocket::disconnected);
    QElapsedTimer clock;
    clock.start();
    silent.connectToServer(handoverSocketPath());
    QVERIFY(silent.waitForConnected(1000));
    QVERIFY(dropped.wait(3000));
    // The lower bound shows that a slow client is given time and not cut off at once. A one-second
    // coarse Qt timer may fire 5 percent early, at 950 ms, and 900 leaves room for that.
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
}

void TestHandover::serverClosedByQtListensAgain()
{
    runWindow();
    FileLimitGuard limit;
    // Every descriptor taken: the server's next accept fails, and Qt closes it.
    QVERIFY(limit.lowerTo(static_cast<rlim_t>(OpenFileCount() + 8)));
    std::vector<int> fillers;
    // Opens until open() fails, which leaves the process with no free descriptor.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    int ready[2];
    // With the table full the first pipe() fails. Two fillers are then closed and the second
    // pipe() takes their two places, so the table is full again afterwards. The second filler is
    // closed by its index before resize() drops both.
    const bool piped = ::pipe(ready) == 0 || (::close(fillers.back()), ::close(fillers.at(fillers.size() - 2)),
                                              fillers.resize(fillers.size() - 2), ::pipe(ready) == 0);
    QVERIFY(piped);
    // The client runs in a process of its own because this one cannot open another socket. The
    // child inherits the full table too, but raises its own limit first.
    const pid_t client = StartSilentClients(handoverSocketPath(), 1, ready[1]);
    QVERIFY(client > 0);
    // Set up before events are handled again, as the warning may come in any pass from then on. It
    // is also a check: the test fails if the message does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("listening again")));
    QTRY_VERIFY_WITH_TIMEOUT(Readable(ready[0]), 30000);
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    // One pass of the event loop while every descriptor is still taken: the
    // server meets its failed accept then (no signal tells a test when).
    QTest::qWait(0);
    for (int fd : fillers)
        ::close(fd);
    ::close(ready[0]);
    ::close(ready[1]);

    // Both are needed: a server may listen while its file is gone, and then no client finds it.
    QTRY_VERIFY(m_window->isListening() && QFile::exists(handoverSocketPath()));
    QVERIFY(Launch({kAlbum}).handedOver);
    QCOMPARE(m_addresses->size(), 1);
}

void TestHandover::removedSocketIsMadeAgain()
{
    runWindow();
    // The server's descriptor goes on listening without the file, but clients connect by path, so
    // the window has to notice the loss by itself and make the socket anew.
    QVERIFY(QFile::remove(handoverSocketPath()));
    QTRY_VERIFY(QFile::exists(handoverSocketPath()));
    QVERIFY(Launch({kAlbum}).handedOver);
    QCOMPARE(m_addresses->size(), 1);
}

void TestHandover::lockNamingAnotherProcessCostsNoWait()
{
    // A window died and its pid went to some other live process: the test.
    QFile lock(handoverLockPath());
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The three lines of a QLockFile: process id, program and host. The pid is the test's own and
    // surely alive, so a check that trusted the file's text would take the lock for held.
    lock.write(QByteArray::number(::getpid()) + "\nkorvani\n" + QHostInfo::localHostName().toUtf8() + "\n");
    lock.close();
    QVERIFY(!windowLockIsHeld());

    QElapsedTimer clock;
    clock.start();
    const WindowClaim claim = claimWindowOrHandOver({kAlbum});
    QVERIFY(!claim.handedOver);
    QVERIFY(claim.lock);
    // Waiting for an answer from the named process would show up here: nobody listens, so the
    // claim must come through at once.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    // Held by a window, it is held.
    QVERIFY(windowLockIsHeld());
}

void TestHandover::launcherHandsOverWithoutTheWindowProgram()
{
    // The launcher alone, with no window program to become: what it does
    // while a window runs needs nothing else.
    QTemporaryDir bin;
    const QString launcher = bin.filePath(QStringLiteral("korvani"));
    // QFile::copy() keeps the permissions, so the copy can be run. In this folder it finds
    // korvani-handover beside it, but no korvani-window.
    QVERIFY(QFile::copy(QStringLiteral(KORVANI_LAUNCHER), launcher));
    QVERIFY(QFile::copy(QStringLiteral(KORVANI_HANDOVER_CLIENT), bin.filePath(QStringLiteral("korvani-handover"))));
    runWindow();

    QProcess* accepted = startKorvaniOpen({QStringLiteral("korvani:") + kAlbum}, launcher);
    QVERIFY(Finished(accepted));
    QCOMPARE(accepted->exitCode(), 0);
    QCOMPARE(m_addresses->size(), 1);
    QCOMPARE(m_addresses->first().first().toString(), kAlbum);

    QProcess* refused = startKorvaniOpen({kRefusedMarker}, launcher);
    QVERIFY(Finished(refused));
    QCOMPARE(refused->exitCode(), 1);
    QVERIFY(QString::fromUtf8(refused->readAllStandardError()).contains(kRefusal));

    QProcess* raise = startKorvaniOpen({}, launcher);
    QVERIFY(Finished(raise));
    QCOMPARE(raise->exitCode(), 0);
    QCOMPARE(m_raises->size(), 1);

    // No window: it would become the window program, which is not there.
    m_window.reset();
    QProcess* alone = startKorvaniOpen({kAlbum}, launcher);
    QVERIFY(Finished(alone));
    // 127 is what a shell returns for a command it cannot find. The message must name the missing
    // program.
    QCOMPARE(alone->exitCode(), 127);
    QVERIFY(QString::fromUtf8(alone->readAllStandardError()).contains(QStringLiteral("korvani-window")));
}

void TestHandover::launcherBecomesTheRightProgram_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("becomes"); // empty: neither is there to become
    const QStringList album{kAlbum};
    QTest::newRow("no window ever ran") << "no lock file" << album << "korvani-window";
    QTest::newRow("the last window is gone") << "lock file left" << album << "korvani-window";
    QTest::newRow("a window runs") << "lock held" << album << "korvani-handover";
    QTest::newRow("a window runs, no address") << "lock held" << QStringList{} << "korvani-handover";
    QTest::newRow("an option") << "no lock file" << QStringList{QStringLiteral("--version")} << "korvani-handover";
    // Without the variable the launcher cannot tell by the plain lock path whether a window runs,
    // and the row expects it to leave the matter to korvani-handover.
    QTest::newRow("no runtime folder set") << "no runtime folder" << album << "korvani-handover";
    QTest::newRow("nothing to become") << "nothing beside" << album << "";
}

void TestHandover::launcherBecomesTheRightProgram()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, arguments);
    QFETCH(QString, becomes);
    // The launcher beside two stand-ins that say who they are, with which
    // process id and arguments.
    QTemporaryDir bin;
    const QString launcher = bin.filePath(QStringLiteral("korvani"));
    QVERIFY(QFile::copy(QStringLiteral(KORVANI_LAUNCHER), launcher));
    const QString said = bin.filePath(QStringLiteral("said"));
    if (situation != QLatin1String("nothing beside")) {
        for (const QString& name : {QStringLiteral("korvani-window"), QStringLiteral("korvani-handover")}) {
            QFile standIn(bin.filePath(name));
            QVERIFY(standIn.open(QIODevice::WriteOnly));
            standIn.write("#!/bin/sh\necho \"${0##*/} $$ $*\" > '" + QFile::encodeName(said) + "'\n");
            standIn.close();
            QVERIFY(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }
    const QString lockPath = m_runtime->filePath(QStringLiteral("korvani.lock"));
    int lock = -1;
    const auto unlock = qScopeGuard([&] {
        if (lock >= 0)
            ::close(lock);
    });
    if (situation == QLatin1String("lock file left") || situation == QLatin1String("lock held")) {
        // O_CLOEXEC keeps the descriptor out of the launcher: an flock belongs to the open file,
        // and an inherited copy would share it. For "lock file left" the file is only opened, so
        // it exists but is not locked.
        lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        if (situation == QLatin1String("lock held"))
            QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    // Includes the XDG_RUNTIME_DIR that init() set; one situation takes it out again for the child
    // alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (situation == QLatin1String("no runtime folder"))
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(launcher, arguments);
    QVERIFY(process.waitForStarted());
    // Read while the process is still known to Qt: processId() is 0 once it has finished.
    const qint64 pid = process.processId();
    QVERIFY(process.waitForFinished(10000));
    if (becomes.isEmpty()) {
        QCOMPARE(process.exitCode(), 127);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("is not installed")));
        return;
    }
    QCOMPARE(process.exitCode(), 0);
    QFile answer(said);
    // The pid in this line must be the one the launcher was started with, which holds if it
    // replaced itself and fails if it started a child. Both sides are trimmed because echo leaves
    // a space at the end when there were no arguments.
    QVERIFY(answer.open(QIODevice::ReadOnly));
    // The same process, with the same arguments: the launcher became it.
    QCOMPARE(QString::fromUtf8(answer.readAll()).trimmed(),
             QStringLiteral("%1 %2 %3").arg(becomes).arg(pid).arg(arguments.join(QLatin1Char(' '))).trimmed());
}

void TestHandover::launcherLoadsNoQt()
{
    // What the first launch loads before it becomes the window program.
    QProcess ldd;
    // ldd also lists what the libraries themselves load, so a Qt library pulled in indirectly
    // would show as well.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(KORVANI_LAUNCHER)});
    QVERIFY(ldd.waitForFinished(10000));
    const QString needed = QString::fromUtf8(ldd.readAllStandardOutput());
    // Proves that ldd gave a real list. With empty output the check for Qt below would pass and
    // say nothing.
    QVERIFY(needed.contains(QStringLiteral("libc.so")));
    QVERIFY2(!needed.contains(QStringLiteral("Qt")), qPrintable(needed));
}

void TestHandover::runtimeFolderMustBePrivate_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usable");
    QTest::newRow("none yet: made private") << QStringLiteral("none") << true;
    QTest::newRow("another user's, open to all") << QStringLiteral("squatted") << false;
    QTest::newRow("ours, open to all") << QStringLiteral("open") << false;
    QTest::newRow("a link to a private folder") << QStringLiteral("link") << false;
    QTest::newRow("too deep for a socket's name") << QStringLiteral("long") << false;
}

void TestHandover::runtimeFolderMustBePrivate()
{
    QFETCH(QString, kind);
    QFETCH(bool, usable);
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // Without the variable a folder below TMPDIR is used instead, and that one may have been made
    // by somebody else. init() sets the variable again for the next row.
    qunsetenv("XDG_RUNTIME_DIR");
    // A socket's address holds 107 bytes: a deeper one would be cut short.
    const QString temp = kind == QLatin1String("long") ? m_runtime->filePath(QString(100, QLatin1Char('x'))) : m_runtime->path();
    QVERIFY(QDir().mkpath(temp));
    qputenv("TMPDIR", QFile::encodeName(temp));
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", savedTemp); });
    const QString user = QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER"));
    // The path the program is expected to work out for itself, for example <temp>/runtime-root for
    // root. The rows below put something unfit there before the claim is made.
    const QByteArray folder = QFile::encodeName(temp + QStringLiteral("/runtime-") + user);
    if (kind == QLatin1String("squatted")) {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::mkdir(folder.constData(), 0777), 0);
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
        QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
    } else if (kind == QLatin1String("open")) {
        QCOMPARE(::mkdir(folder.constData(), 0777), 0);
        // The umask takes bits away from mkdir's mode, so 0777 may come out as 0755; chmod sets
        // the mode exactly.
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QDir(m_runtime->path()).mkdir(QStringLiteral("elsewhere")));
        // The target itself is private, so being a link is the one thing wrong with this folder.
        QCOMPARE(::chmod(QFile::encodeName(m_runtime->filePath(QStringLiteral("elsewhere"))).constData(), 0700), 0);
        // A relative target is looked up from the folder that holds the link, which here is
        // m_runtime's own, where "elsewhere" was made.
        QCOMPARE(::symlink("elsewhere", folder.constData()), 0);
    }
    if (!usable)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no hand-overs between windows")));

    QElapsedTimer clock;
    clock.start();
    WindowClaim claim = claimWindowOrHandOver({});
    // Without a place for the socket, a launch opens its window at once.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    // An unfit folder gives an empty path, no lock and, below, a server that does not listen. The
    // server is built even so, from a null lock, as a window without hand-overs would do.
    QCOMPARE(!handoverSocketPath().isEmpty(), usable);
    QCOMPARE(static_cast<bool>(claim.lock), usable);
    RunningWindowServer window(std::move(claim.lock));
    QCOMPARE(window.isListening(), usable);
    if (usable) {
        QCOMPARE(handoverSocketPath(), QFile::decodeName(folder) + QStringLiteral("/korvani.socket"));
        struct stat info{};
        // lstat() does not follow links, so the mode is that of the folder itself.
        QCOMPARE(::lstat(folder.constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
    }
    if (!usable)
        QVERIFY(!QFile::exists(QFile::decodeName(folder) + QStringLiteral("/korvani.socket")));
    // Never the filesystem's root.
    QVERIFY(!QFile::exists(QStringLiteral("/korvani.socket")));
    // An empty folder name joined with "/korvani.lock" would give just this path.
    QVERIFY(!QFile::exists(QStringLiteral("/korvani.lock")));
}

// A QCoreApplication is enough here: sockets, processes and timers need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestHandover)
#include "tst_handover.moc"
