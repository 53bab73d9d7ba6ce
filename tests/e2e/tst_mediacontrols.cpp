// The desktop's media controls against the real program and the demo site,
// on a private session bus (dbus-run-session, see tests/CMakeLists.txt) with
// a fake screensaver (python3-dbusmock) and playerctl as the client: one
// player on the bus, named Korvani, titled by the episode, whose Next plays
// the next row; play-pause and seeking reach the video; the screen is kept
// awake while it plays; a hostile client changes nothing; nothing is left on
// the bus at the end. Run under xvfb-run.

#include "e2e/DemoSiteProcess.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "web/PageRequest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/MediaControls1.html");
const QString kName = QStringLiteral("org.mpris.MediaPlayer2.korvani");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// The names of MPRIS players on the bus.
QStringList players()
{
    QStringList found;
    for (const QString& name : QDBusConnection::sessionBus().interface()->registeredServiceNames().value()) {
        if (name.startsWith(QStringLiteral("org.mpris.MediaPlayer2.")))
            found << name;
    }
    return found;
}

QDBusMessage callPlayer(const QString& interface, const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kName, kPath, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

QVariant playerProperty(const QString& name)
{
    const QDBusMessage reply =
        callPlayer(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {kPlayer, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

class TestMediaControls : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void propertiesChanged(const QString&, const QVariantMap& changed, const QStringList&) { m_changes << changed; }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void theDesktopDrivesTheSeries();

private:
    // The fake screensaver's calls so far ("Inhibit", "UnInhibit").
    QStringList screenSaverCalls() const;
    bool waitForRequest(const QString& address, int timeoutMs);

    QTemporaryDir m_home;
    DemoSiteProcess m_site;
    QProcess m_screenSaver;
    QProcess m_korvani;
    QList<QVariantMap> m_changes;
};

void TestMediaControls::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock/__init__.py")))
        QSKIP("playerctl or python3-dbusmock is missing (scripts/install-deps.sh test)");
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(m_home.isValid());
    QVERIFY(makeProgramHome(m_home.path()));

    // A screensaver that logs every call: Chromium holds the screen awake through it.
    m_screenSaver.setProcessChannelMode(QProcess::ForwardedChannels);
    m_screenSaver.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), QStringLiteral("-l"),
                         m_home.filePath(QStringLiteral("screensaver.log")), kScreenSaver,
                         QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver});
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(kScreenSaver).value(), 20000);
    QProcess addMethods;
    addMethods.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import dbus; dbus.SessionBus().get_object('org.freedesktop.ScreenSaver', "
                                     "'/org/freedesktop/ScreenSaver').AddMethods('org.freedesktop.ScreenSaver', "
                                     "[('Inhibit', 'ss', 'u', 'ret = dbus.UInt32(7)'), ('UnInhibit', 'u', '', '')], "
                                     "dbus_interface='org.freedesktop.DBus.Mock')")});
    QVERIFY(addMethods.waitForFinished(10000));
    QCOMPARE(addMethods.exitCode(), 0);

    const QString failure = m_site.start(m_home.filePath(QStringLiteral("requests.log")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(QDBusConnection::sessionBus().connect(kName, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("PropertiesChanged"), this,
                                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
}

void TestMediaControls::cleanupTestCase()
{
    endProgram(m_korvani);
    m_screenSaver.terminate();
    m_screenSaver.waitForFinished();
}

QStringList TestMediaControls::screenSaverCalls() const
{
    QFile log(m_home.filePath(QStringLiteral("screensaver.log")));
    QStringList calls;
    if (!log.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() > 1)
            calls << QString::fromLatin1(words.at(1));
    }
    return calls;
}

bool TestMediaControls::waitForRequest(const QString& address, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_site.requestedUrls().contains(address); }, timeoutMs);
}

void TestMediaControls::theDesktopDrivesTheSeries()
{
    const EpisodeRows rows = scanPage(kAlbum, HttpRequestText(kAlbum, kMethodGet, QString(), kVideoPageCharset));
    QVERIFY(rows.size() >= 3);
    const QString failure = startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home.path(), m_site, {kAlbum});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(waitForRequest(playerAddress(rows.at(0).code), 30000));

    // The clip plays: Chromium keeps the screen awake... (The demo's clip is
    // silent, so Chromium would not show a player of its own for it anyway;
    // with sound, its player is what the flag below switches off.)
    QTRY_VERIFY_WITH_TIMEOUT(screenSaverCalls().contains(QStringLiteral("Inhibit")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 10000);
    // ...and shows no player of its own: one player, Korvani's.
    QCOMPARE(players(), QStringList{kName});
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("--format"), QStringLiteral("{{title}}|{{xesam:url}}")}),
             rows.at(0).title + QLatin1Char('|') + playerAddress(rows.at(0).code));
    QTRY_VERIFY(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}).toLongLong() >= 60'000'000);

    // Next: the next row's player page at once, and its title announced.
    m_changes.clear();
    QElapsedTimer clock;
    playerctl({QStringLiteral("next")});
    clock.start();
    QVERIFY(waitForRequest(playerAddress(rows.at(1).code), 5000));
    QVERIFY2(clock.elapsed() <= 500, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY([&] {
        for (const QVariantMap& change : std::as_const(m_changes)) {
            if (!change.contains(QStringLiteral("Metadata")))
                continue;
            QVariantMap metadata;
            change.value(QStringLiteral("Metadata")).value<QDBusArgument>() >> metadata;
            if (metadata.value(QStringLiteral("xesam:title")).toString() == rows.at(1).title)
                return true;
        }
        return false;
    }());

    // Play-pause reaches the video, and the video's own report says so; the
    // screen may sleep while it is paused.
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 10000);
    const qsizetype unInhibits = screenSaverCalls().count(QStringLiteral("UnInhibit"));
    playerctl({QStringLiteral("play-pause")});
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(screenSaverCalls().count(QStringLiteral("UnInhibit")) > unInhibits, 10000);
    playerctl({QStringLiteral("position"), QStringLiteral("30")});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(playerctl({QStringLiteral("position")}).toDouble() - 30) < 0.5, 10000);
    // A position for an episode that no longer plays: nothing.
    callPlayer(kPlayer, QStringLiteral("SetPosition"),
               {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/trelvane/korvani/episode/e00"))), qlonglong(5'000'000)});
    QVERIFY(qAbs(playerctl({QStringLiteral("position")}).toDouble() - 30) < 0.5);
    const qsizetype inhibits = screenSaverCalls().count(QStringLiteral("Inhibit"));
    playerctl({QStringLiteral("play-pause")});
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(screenSaverCalls().count(QStringLiteral("Inhibit")) > inhibits, 10000);

    // OpenUri with a refused address: an error, nothing asked of any site.
    const qsizetype requests = m_site.requestedUrls().size();
    const QDBusMessage refused =
        callPlayer(kPlayer, QStringLiteral("OpenUri"), {QStringLiteral("file:///etc/passwd")});
    QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage huge =
        callPlayer(kPlayer, QStringLiteral("OpenUri"), {kAlbum + QString(1 << 20, QLatin1Char('a'))});
    QCOMPARE(huge.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(callPlayer(kPlayer, QStringLiteral("Seek"), {QStringLiteral("far")}).type(), QDBusMessage::ErrorMessage);
    callPlayer(kPlayer, QStringLiteral("Seek"), {std::numeric_limits<qlonglong>::min()});
    callPlayer(kPlayer, QStringLiteral("SetPosition"),
               {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/x"))), std::numeric_limits<qlonglong>::max()});

    // Next as fast as a client can call it: the series' last episode plays
    // (its first row: the album lists each episode twice), the program
    // answers, and Next there does nothing.
    for (int i = 0; i < 500; ++i)
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(kName, kPath, kPlayer, QStringLiteral("Next")),
                                           QDBus::NoBlock);
    const EpisodeRow lastEpisode = rows.at(rows.episodeRows().last());
    QCOMPARE(lastEpisode.code, rows.at(rows.size() - 1).code);
    const QString last = playerAddress(lastEpisode.code);
    QVERIFY(waitForRequest(last, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(playerProperty(QStringLiteral("CanGoNext")).toBool(), false, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), lastEpisode.title, 10000);
    QVERIFY(m_korvani.state() == QProcess::Running);
    const QStringList afterNext = m_site.requestedUrls().mid(requests);
    QCOMPARE(callPlayer(kPlayer, QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 20000);
    QCOMPARE(m_site.requestedUrls().mid(requests).count(last), afterNext.count(last));
    QCOMPARE(players(), QStringList{kName});

    // Quit: the program ends, the screen may sleep, and no player is left.
    const qsizetype unInhibitsBeforeQuit = screenSaverCalls().count(QStringLiteral("UnInhibit"));
    QCOMPARE(callPlayer(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
    QVERIFY(m_korvani.waitForFinished(30000));
    QCOMPARE(m_korvani.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(screenSaverCalls().count(QStringLiteral("UnInhibit")) > unInhibitsBeforeQuit, 10000);
    QTRY_COMPARE(players(), QStringList());
}

QTEST_GUILESS_MAIN(TestMediaControls)
#include "tst_mediacontrols.moc"
