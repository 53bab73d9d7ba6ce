// The real program against the demo site, as separate processes under an X
// server: what the site was asked for, in which order, and what the window
// shows. Run under xvfb-run (see tests/CMakeLists.txt).

#include "common/Hosts.h"
#include "common/Product.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "support/ProxyEnvironment.h"
#include "web/PageRequest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace korvani;

namespace {

// The last five characters, .html, matter: refusedLinksAreNeverFetched_data() cuts them off to put
// padding in front of the ending.
const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
const QString kSingle = QStringLiteral("http://www.videosite.example/programs/view/8CM7kuR4cG8/");

// One line of the demo site's request log, whose fields are separated by tabs. contentType stays
// empty when the line has just two fields.
struct LogLine {
    QString method;
    QString url;
    QString contentType;
};

// Blocks for up to 10 seconds and returns standard output alone. A tool that is missing or fails
// yields empty or partial text, not an error, so callers see it as "no match".
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables. The titles compared here hold Chinese text
    // and the output is decoded as UTF-8, so the tools must run in a UTF-8 locale whatever the
    // caller's is.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Names of the mapped top-level windows on the X server.
QStringList windowNames()
{
    // Three steps: list the root's direct children, drop those not viewable, then ask xprop for
    // the title of each one left. A window without _NET_WM_NAME is left out.
    QStringList names;
    // Child lines are indented and begin with the hexadecimal id. The root and parent lines have
    // words before theirs and do not match.
    static const QRegularExpression id(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    static const QRegularExpression name(QStringLiteral("_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\"$"));
    const QStringList lines = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
                                  .split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const auto idMatch = id.match(line);
        if (!idMatch.hasMatch())
            continue;
        const QString window = idMatch.captured(1);
        // A window can vanish between the listing and this query; the text then lacks IsViewable
        // and the window is skipped.
        if (!run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains(QStringLiteral("IsViewable")))
            continue;
        const auto nameMatch =
            name.match(run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_NAME")}).trimmed());
        if (nameMatch.hasMatch())
            names << nameMatch.captured(1);
    }
    return names;
}

} // namespace

// Tests of the program from outside: its requests are read from the site's log file, its windows
// through X tools. A test starts the site if it needs one, scans with firstRowOf() for the
// expected row, and then calls startKorvani(), which marks the end of the log so far. That order
// matters, because the test's own scan is logged as well and indexOf() skips what lies before the
// mark. All launches within a test share the folders in m_home, which is how a later launch finds
// the running window.
class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void albumAddressLoadsAndPlays();
    void singlePageAddressPlaysItsOwnCode();
    void siteDownShowsOneErrorAndKeepsRunning();
    void secondLaunchHandsOverAndEnds();
    void crashedWindowLeavesNothingInTheWay();
    void korvaniLinkLoadsItsAddress();
    void refusedLinksAreNeverFetched_data();
    void refusedLinksAreNeverFetched();

private:
    void startSite();
    QString siteProxy() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QProcessEnvironment korvaniEnvironment(const QString& proxy) const;
    void startKorvani(const QStringList& arguments, const QString& proxy);
    // Another launch while the window runs: it must hand over and end at once.
    // Returns its standard error.
    QString launchAgain(const QStringList& arguments, int status = 0);
    QList<LogLine> log() const;
    // The first request the program made for an address starting with urlPrefix.
    int indexOf(const QList<LogLine>& lines, const QString& urlPrefix) const;
    EpisodeRow firstRowOf(const QString& address) const;
    void quitKorvaniCleanly();

    // Replaced in init(), so no settings, socket or log carry over from one test to the next;
    // destroying the old object removes its folder.
    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_site;
    QProcess m_korvani;
    // Set by startSite(); siteProxy() and firstRowOf() build addresses from it and so must come
    // after.
    quint16 m_port = 0;
    qsizetype m_programStart = 0; // log lines before the program started are the test's own
};

void TestEndToEnd::init()
{
    test::ClearProxyBypass();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // A runtime folder of the test's own: never a Korvani the user runs.
    QVERIFY(QDir(m_home->path()).mkdir(QStringLiteral("runtime")));
    // The XDG rules want a runtime folder that its owner alone can use, mode 0700, while mkdir()
    // leaves the mode to the umask.
    QVERIFY(QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The demo clip ends within a test's time; what plays next is not these tests' matter.
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("config/Korvani")));
    // korvaniEnvironment() points XDG_CONFIG_HOME at this config folder. The file is flushed and
    // closed when init() returns, before a test starts the program.
    QFile settings(m_home->filePath(QStringLiteral("config/Korvani/settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Playback]\nNextEpisodePlaysByItself=false\n");
}

// Runs after a failed test too, when quitKorvaniCleanly() may not have been reached. The two
// QProcess members are reused by the next test, and start() does nothing on a process that is
// still running.
void TestEndToEnd::cleanup()
{
    for (QProcess* process : {&m_korvani, &m_site}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

void TestEndToEnd::startSite()
{
    // Port 0 leaves the choice of port to the site, which prints it as its first line: "PORT
    // 40123" makes m_port 40123. A missing or unreadable number becomes 0 and fails the last
    // check.
    m_site.start(QStringLiteral(KORVANI_DEMO_SITE),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), m_home->filePath(QStringLiteral("requests.log"))});
    QVERIFY(m_site.waitForStarted());
    QVERIFY(m_site.waitForReadyRead(10000));
    const QList<QByteArray> first = m_site.readLine().trimmed().split(' ');
    QCOMPARE(first.value(0), QByteArray("PORT"));
    m_port = static_cast<quint16>(first.value(1).toUInt());
    QVERIFY(m_port != 0);
}

// Used for the first launch and for later ones, so both see the same XDG_RUNTIME_DIR, where
// korvani.socket and korvani.lock lie.
QProcessEnvironment TestEndToEnd::korvaniEnvironment(const QString& proxy) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("http_proxy"), proxy);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // a real X window
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("runtime")));
    return environment;
}

void TestEndToEnd::startKorvani(const QStringList& arguments, const QString& proxy)
{
    m_korvani.setProcessEnvironment(korvaniEnvironment(proxy));
    // The program's standard error appears in the test's own output, which helps when a wait times
    // out.
    m_korvani.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Taken before start(), so that no request of the program can fall in front of the mark. If
    // firstRowOf() has logged one line, the mark is 1 and indexOf() begins at the second line.
    // Without a site there is no log and the mark is 0.
    m_programStart = log().size();
    m_korvani.start(QStringLiteral(KORVANI_EXECUTABLE), arguments);
    QVERIFY(m_korvani.waitForStarted());
}

QString TestEndToEnd::launchAgain(const QStringList& arguments, int status)
{
    QProcess again;
    again.setProcessEnvironment(korvaniEnvironment(siteProxy()));
    QElapsedTimer clock;
    clock.start();
    again.start(QStringLiteral(KORVANI_EXECUTABLE), arguments);
    // QVERIFY and QCOMPARE leave a function with a plain return, which one returning QString
    // cannot have; the lambda returns nothing. After a failed check the rest of the lambda is
    // skipped, but the standard error is still returned.
    [&] {
        QVERIFY(again.waitForFinished(10000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), status);
    }();
    return QString::fromUtf8(again.readAllStandardError());
}

// Reads the whole file again on each call, so QTRY loops see new requests. The empty piece after
// the last newline has one field and is dropped.
QList<LogLine> TestEndToEnd::log() const
{
    QList<LogLine> lines;
    QFile file(m_home->filePath(QStringLiteral("requests.log")));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QList<QByteArray> fields = raw.split('\t');
        if (fields.size() >= 2)
            lines.append({QString::fromUtf8(fields.at(0)), QString::fromUtf8(fields.at(1)),
                          QString::fromUtf8(fields.value(2))});
    }
    return lines;
}

// The result counts from the start of the whole log, not from m_programStart, so it can be used
// with lines.at() and compared with other results. It is -1 if nothing matches.
int TestEndToEnd::indexOf(const QList<LogLine>& lines, const QString& urlPrefix) const
{
    for (int i = static_cast<int>(m_programStart); i < lines.size(); ++i) {
        if (lines.at(i).url.startsWith(urlPrefix))
            return i;
    }
    return -1;
}

// Scans the page in the test process, through the same site, to learn what the program should
// find. The proxy variable is set on each call because the port changes with each site. An empty
// scan gives a default row. Call it before startKorvani(), or its request counts as the program's.
EpisodeRow TestEndToEnd::firstRowOf(const QString& address) const
{
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(m_port).toUtf8());
    const EpisodeRows rows = scanPage(address, HttpRequestText(address, kMethodGet, QString(), kVideoPageCharset));
    return rows.value(0);
}

// Exit status NormalExit with code 0 shows that the program caught SIGTERM and ended by itself; a
// process killed by the signal would report CrashExit.
void TestEndToEnd::quitKorvaniCleanly()
{
    ::kill(static_cast<pid_t>(m_korvani.processId()), SIGTERM);
    QVERIFY(m_korvani.waitForFinished(15000));
    QCOMPARE(m_korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_korvani.exitCode(), 0);
}

void TestEndToEnd::albumAddressLoadsAndPlays()
{
    startSite();
    const EpisodeRow first = firstRowOf(kAlbum);
    QVERIFY(!first.title.isEmpty());
    startKorvani({kAlbum}, QStringLiteral("http://127.0.0.1:%1").arg(m_port));

    const QString player = playerAddress(first.code);
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), player) >= 0, 60000);
    const QList<LogLine> lines = log();
    // The update page and the album are fetched together while the window
    // is built; the player page follows both.
    const int update = indexOf(lines, kUpdateInfoPage);
    const int album = indexOf(lines, kAlbum);
    // The first two may come in either order; the player page must follow the later one. Album at
    // 1, update at 2 and player at 3 pass.
    QVERIFY(update >= 0 && album >= 0 && indexOf(lines, player) > std::max(update, album));
    QCOMPARE(lines.at(album).method, QStringLiteral("GET"));
    QCOMPARE(lines.at(album).contentType, QStringLiteral("application/x-www-form-urlencoded"));
    // The start page's navigation is superseded by the player page before it
    // reaches the network; the advert strip keeps its page.
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), kAdvertPage) >= 0, 30000);

    // contains() on a string list compares whole entries, so the title must match to the last
    // character, including the two spaces.
    QTRY_VERIFY_WITH_TIMEOUT(windowNames().contains(QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ") + first.title), 30000);
    quitKorvaniCleanly();
}

void TestEndToEnd::singlePageAddressPlaysItsOwnCode()
{
    startSite();
    const EpisodeRow first = firstRowOf(kSingle);
    QVERIFY(first.code.endsWith(QStringLiteral("/?")));
    startKorvani({kSingle}, QStringLiteral("http://127.0.0.1:%1").arg(m_port));

    // Built from the bare code, not from the scanned row, whose code ends in "/?".
    const QString player = playerAddress(QStringLiteral("8CM7kuR4cG8"));
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), player) >= 0, 60000);
    QVERIFY(indexOf(log(), kUpdateInfoPage) >= 0 && indexOf(log(), kSingle) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowNames().contains(QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ") + first.title), 30000);
    quitKorvaniCleanly();
}

void TestEndToEnd::siteDownShowsOneErrorAndKeepsRunning()
{
    // Nothing listens on port 1: every fetch fails at once.
    startKorvani({kAlbum}, QStringLiteral("http://127.0.0.1:1"));
    QTRY_VERIFY_WITH_TIMEOUT(windowNames().contains(kApplicationTitle), 30000);
    QCOMPARE(windowNames().count(kApplicationTitle), 1);
    // Nothing to wait for in another process but its end, which must not come.
    QVERIFY(!m_korvani.waitForFinished(1000));
    QCOMPARE(m_korvani.state(), QProcess::Running);
    // Counted again after the wait, so that a second message from a slower fetch would show up as
    // 2.
    QCOMPARE(windowNames().count(kApplicationTitle), 1);
    quitKorvaniCleanly();
}

void TestEndToEnd::secondLaunchHandsOverAndEnds()
{
    startSite();
    const EpisodeRow first = firstRowOf(kAlbum);
    startKorvani({}, siteProxy());
    // The show-time tasks are done once the advert strip asks for its page.
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), kAdvertPage) >= 0, 60000);

    launchAgain({kAlbum});
    const QString player = playerAddress(first.code);
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), player) >= 0, 60000);
    QVERIFY(indexOf(log(), kAlbum) < indexOf(log(), player));
    QTRY_VERIFY_WITH_TIMEOUT(windowNames().contains(QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ") + first.title), 30000);

    // Without an address a launch only raises the window.
    launchAgain({});
    const QList<LogLine> lines = log();
    // A launch that opened a window of its own instead of handing over would ask for the update
    // page again and raise this count.
    const auto updateChecks = std::count_if(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.url == kUpdateInfoPage;
    });
    QCOMPARE(updateChecks, 1);
    // filter() matches parts of titles, so a second main window or a message box with the name in
    // its title would count too.
    QCOMPARE(windowNames().filter(QStringLiteral("Korvani")).size(), 1);
    quitKorvaniCleanly();
}

void TestEndToEnd::crashedWindowLeavesNothingInTheWay()
{
    startSite();
    startKorvani({}, siteProxy());
    const QString socket = m_home->filePath(QStringLiteral("runtime/korvani.socket"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 30000);
    // On Unix this is SIGKILL, so none of the program's own clean-up runs. The checks below
    // confirm that socket and lock file were left behind; without them the restart would prove
    // nothing.
    m_korvani.kill();
    QVERIFY(m_korvani.waitForFinished(15000));
    QVERIFY(QFile::exists(socket));
    QVERIFY(QFile::exists(m_home->filePath(QStringLiteral("runtime/korvani.lock"))));

    const EpisodeRow album = firstRowOf(kAlbum);
    // Moves the mark forward, so requests of the killed window no longer count.
    startKorvani({kAlbum}, siteProxy());
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), playerAddress(album.code)) >= 0, 60000);
    // The new window took the socket over: a later launch reaches it.
    launchAgain({kSingle});
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), playerAddress(QStringLiteral("8CM7kuR4cG8"))) >= 0, 60000);
    quitKorvaniCleanly();
    // A clean end removes the socket, unlike the kill above.
    QVERIFY(!QFile::exists(socket));
}

void TestEndToEnd::korvaniLinkLoadsItsAddress()
{
    startSite();
    const EpisodeRow first = firstRowOf(kAlbum);
    startKorvani({QStringLiteral("korvani:") + kAlbum}, siteProxy());
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), playerAddress(first.code)) >= 0, 60000);
    QVERIFY(indexOf(log(), kAlbum) >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowNames().contains(QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ") + first.title), 30000);
    quitKorvaniCleanly();
}

void TestEndToEnd::refusedLinksAreNeverFetched_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reason");
    const QString scheme = QStringLiteral("只能打开 http 和 https 地址");
    // Percent-decoding turns %00 into a NUL character between "Cut" and "Tail.html".
    QTest::newRow("NUL before the ending")
        << QStringLiteral("korvani:http%3A%2F%2Fwww.videosite.example%2Falbumplay%2FCut%00Tail.html") << scheme;
    // Decoded once, %253A becomes %3A, so the text still has no "http:" at its start. A second
    // decoding would turn it into the album's address.
    QTest::newRow("encoded twice") << QStringLiteral("korvani:http%253A%252F%252Fwww.videosite.example%252Falbumplay%252FFgpMiUUsazU.html")
                                   << scheme;
    // 100 * 1024 is 102400 letters, well over 65536. They go in before .html, so the address keeps
    // its usual start and ending and differs in length.
    QTest::newRow("over 64 KiB") << QStringLiteral("korvani:") + kAlbum.chopped(5) + QString(100 * 1024, QLatin1Char('A')) +
                                        QStringLiteral(".html")
                                 << QStringLiteral("over the limit");
}

void TestEndToEnd::refusedLinksAreNeverFetched()
{
    QFETCH(QString, link);
    QFETCH(QString, reason);
    startSite();
    startKorvani({}, siteProxy());
    QTRY_VERIFY_WITH_TIMEOUT(indexOf(log(), kAdvertPage) >= 0, 60000);

    const QString error = launchAgain({link}, 1);
    QVERIFY2(error.contains(reason), qPrintable(error));
    const QList<LogLine> lines = log();
    // This test makes no scan of its own, and the search is for a part of the path, so an address
    // cut short at the NUL would be found as well.
    QVERIFY(std::none_of(lines.begin() + m_programStart, lines.end(),
                         [](const LogLine& line) { return line.url.contains(QStringLiteral("albumplay")); }));
    QCOMPARE(m_korvani.state(), QProcess::Running);
    quitKorvaniCleanly();
}

// The test needs no display connection of its own; it learns about windows from xwininfo and
// xprop.
QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
