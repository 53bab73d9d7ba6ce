// Korvani's MPRIS player on a private session bus (the test runs under
// dbus-run-session), driven by a client connection of its own as a desktop
// panel or playerctl would, against a viewing session without a window:
// what the bus shows, what each call does to the session, and what a
// hostile client gets.

#include "episodes/PlayerAddress.h"
#include "history/EpisodeProgress.h"
#include "history/History.h"
#include "mpris/MprisService.h"
#include "watch/EpisodeLoad.h"
#include "watch/WatchSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using namespace korvani;

namespace {

// Tests work the service from both ends. Calls and property reads enter over the bus through
// call() and property(), while playAlbum() and playerStateReported() play the part of the page and
// the video on the session's side. Results come back as bus replies, as bus signals kept in
// BusSignals, and as Qt signals of the session and the service. init() builds the whole chain anew
// for each test and cleanup() takes it down. Service and client share one thread, so a wait for
// the bus has to keep the event loop running.
const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// What a client sees of PropertiesChanged and Seeked.
class BusSignals : public QObject {
    Q_OBJECT
public:
    // In order of arrival. waitForChange() also looks at old entries, so a test clears the list
    // before a step whose announcement it wants to see.
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
public Q_SLOTS:
    // The signature must match the SLOT() string in init(). The third argument, the names of
    // properties invalidated without a value, is dropped, so a property announced only that way is
    // not seen here.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        // PropertiesChanged comes from the Properties interface for the whole object; the
        // interface whose values changed is only named in the first argument, so changes of the
        // root interface are sorted out here.
        if (interface == kPlayer)
            changes << changed;
    }
    void seeked(qlonglong position) { seeks << position; }
};

} // namespace

// QTest runs the private slots as tests in the order declared, with init() and cleanup() around
// each one and around each row of callsBecomeCommands_data(). A test may therefore destroy or
// alter the members without harm to the next.
class TestMpris : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void whoThePlayerIs();
    void nameTakenGivesAnInstanceName();
    void metadataOfTheEpisodePlaying();
    void nextAndPreviousStepTheListAndAreAnnounced();
    void nothingNextAfterTheLastEpisodeOfADoubledAlbum();
    void callsBecomeCommands_data();
    void callsBecomeCommands();
    void seekedFollowsTheVideo();
    void openUriGoesTheWayOfAHandOver();
    void hostileCallsAreAnsweredAndChangeNothing();
    void playerctlSeesOnePlayer();

private:
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {});
    QVariant property(const QString& interface, const QString& name);
    QVariantMap metadata();
    void playAlbum(const QStringList& codes);
    QVariantMap waitForChange(const QString& property);

    // The database and settings files lie in m_dir, the session is built on the history and the
    // service on the session. Members are destroyed in reverse order, so each goes before what it
    // was built on.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<History> m_history;
    std::unique_ptr<WatchSession> m_session;
    std::unique_ptr<MprisService> m_service;
    std::unique_ptr<BusSignals> m_signals;
    std::unique_ptr<QDBusConnection> m_client;
};

void TestMpris::initTestCase()
{
    // A failure here makes QTest skip the tests, so a missing bus gives one clear message instead
    // of a failure in each of them.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void TestMpris::init()
{
    // A new directory for each test: history and settings start empty, and no progress or volume
    // carries over from the test before.
    m_dir = std::make_unique<QTemporaryDir>();
    m_history = std::make_unique<History>(m_dir->filePath(QStringLiteral("history.sqlite")));
    m_session = std::make_unique<WatchSession>(*m_history, m_dir->filePath(QStringLiteral("settings.ini")));
    // What the window does: its address box and its list's selection show
    // what the session says.
    connect(m_session.get(), &WatchSession::addressChanged, m_session.get(), &WatchSession::setAddressBoxText);
    // Next and Previous step from the selected row, so a run of steps needs the selection to
    // follow each row the session chooses.
    connect(m_session.get(), &WatchSession::rowChosen, m_session.get(), &WatchSession::setSelectedRow);
    m_service = std::make_unique<MprisService>(*m_session);
    QVERIFY(m_service->registerOn(QDBusConnection::sessionBus()));
    // Registration also succeeds under an instance name when the plain one is taken. The client
    // calls kServiceName, so the tests need exactly that name.
    QCOMPARE(m_service->serviceName(), MprisService::kServiceName);
    // The client: a connection of its own, as another program has.
    m_client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client")));
    QVERIFY(m_client->isConnected());
    m_signals = std::make_unique<BusSignals>();
    // The interface to match is Properties, which sends the signal, not the player's.
    // QDBusConnection::connect() takes the slot as a string and reports a mismatch only by
    // returning false, hence the QVERIFY.
    QVERIFY(m_client->connect(MprisService::kServiceName, MprisService::kObjectPath, kProperties,
                              QStringLiteral("PropertiesChanged"), m_signals.get(),
                              SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    // qlonglong is the D-Bus int64 that Seeked carries; a slot with a narrower integer would not
    // match the signal.
    QVERIFY(m_client->connect(MprisService::kServiceName, MprisService::kObjectPath, kPlayer, QStringLiteral("Seeked"),
                              m_signals.get(), SLOT(seeked(qlonglong))));
}

void TestMpris::cleanup()
{
    // The receiver goes first, so that no signal sent during the teardown is recorded.
    m_signals.reset();
    m_client.reset();
    // Dropping the QDBusConnection object does not close a named connection. Without this call the
    // next init() would get the old "client" back from connectToBus().
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    // Service before session, session before history, and the directory last, once nothing has
    // files open in it.
    m_service.reset();
    m_session.reset();
    m_history.reset();
    m_dir.reset();
}

// Returns whatever came back: an error or a timeout after 10 s is an ErrorMessage, not a failure
// of its own, so callers check type(). The event loop runs during the wait, which is why spies can
// be read right after the call.
QDBusMessage TestMpris::call(const QString& interface, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                                          interface, method);
    // The type held by each QVariant decides the D-Bus signature. An int where the method takes an
    // int64 would make it another call, so numbers are passed as qlonglong.
    message.setArguments(arguments);
    // The service answers from this thread's event loop.
    return m_client->call(message, QDBus::BlockWithGui, 10000);
}

// Reads through the standard Get call, as a panel does. An error gives an invalid QVariant, which
// reads as false, 0 or an empty string; the warning is what tells it from a real value.
QVariant TestMpris::property(const QString& interface, const QString& name)
{
    const QDBusMessage reply = call(kProperties, QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "Get" << name << reply.errorMessage();
        return {};
    }
    // Get wraps its value in a D-Bus variant, so there are two layers to take off: the argument
    // and the QDBusVariant in it.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QVariantMap TestMpris::metadata()
{
    QVariantMap map;
    // A map inside a variant arrives as a QDBusArgument still to be demarshalled; toMap() would
    // give an empty map. The values in it are then plain, with mpris:trackid a QDBusObjectPath.
    property(kPlayer, QStringLiteral("Metadata")).value<QDBusArgument>() >> map;
    return map;
}

// Puts the session where an album is open and its first row plays, without loading a page. Code
// "c1" becomes a row titled "t-c1". Spies made after this call do not count the start of the first
// episode.
void TestMpris::playAlbum(const QStringList& codes)
{
    m_session->open(kAlbum);
    EpisodeRows rows;
    for (const QString& code : codes)
        rows.append({QStringLiteral("t-") + code, code, code});
    // The rows must be there before the first row's turn comes, since that is what starts the
    // first episode.
    m_session->load().rowsArrived(rows);
    m_session->load().firstRowTurn();
}

// Waits up to 5 s for an announcement that holds the property and returns the whole change, or an
// empty map when none comes. One recorded before the call counts as well.
QVariantMap TestMpris::waitForChange(const QString& property)
{
    QVariantMap found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QVariantMap& change : std::as_const(m_signals->changes)) {
                // The loop goes on after a match, so with several changes of the same property the
                // newest one wins.
                if (change.contains(property))
                    found = change;
            }
            return !found.isEmpty();
        },
        5000);
    return found;
}

void TestMpris::whoThePlayerIs()
{
    QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Korvani"));
    QCOMPARE(property(kRoot, QStringLiteral("DesktopEntry")).toString(), QStringLiteral("korvani"));
    QCOMPARE(property(kRoot, QStringLiteral("CanRaise")).toBool(), true);
    QCOMPARE(property(kRoot, QStringLiteral("CanQuit")).toBool(), true);
    QCOMPARE(property(kRoot, QStringLiteral("HasTrackList")).toBool(), false);
    QCOMPARE(property(kRoot, QStringLiteral("SupportedUriSchemes")).toStringList(),
             QStringList({QStringLiteral("http"), QStringLiteral("https")}));
    // Nothing playing yet.
    QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    // Metadata is not empty while nothing plays: it still carries a track id, the fixed kNoTrack.
    QCOMPARE(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), MprisService::kNoTrack);
    QCOMPARE(property(kPlayer, QStringLiteral("CanPlay")).toBool(), false);
    QCOMPARE(property(kPlayer, QStringLiteral("CanControl")).toBool(), true);

    QSignalSpy raise(m_service.get(), &MprisService::raiseRequested);
    QSignalSpy quit(m_service.get(), &MprisService::quitRequested);
    // The service only passes Raise and Quit on as signals, so the test can call them without a
    // window and without ending itself. Both must still be answered.
    QCOMPARE(call(kRoot, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(raise.size(), 1);
    QCOMPARE(call(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(quit.size(), 1);

    // Off the bus with the service.
    m_service.reset();
    // The client asks the bus daemon, which learns of the released name a little later, hence the
    // retry. cleanup() resets the empty m_service again, which does nothing.
    QTRY_VERIFY(!m_client->interface()->isServiceRegistered(MprisService::kServiceName).value());
}

void TestMpris::nameTakenGivesAnInstanceName()
{
    History otherHistory(m_dir->filePath(QStringLiteral("other.sqlite")));
    WatchSession other(otherHistory, m_dir->filePath(QStringLiteral("other.ini")));
    MprisService second(other);
    // A connection of its own: one connection holds one object at a path.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    QVERIFY(second.registerOn(bus));
    // The service from init() still holds the plain name, so the second one adds its process id:
    // with pid 4711 the name ends in ".instance4711".
    QCOMPARE(second.serviceName(),
             MprisService::kServiceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid()));
    // Without a bus: no player, and no failure beyond a log line.
    MprisService none(other);
    // A QDBusConnection made from an unknown name is a valid object that is not connected, which
    // stands in for a desktop without a session bus.
    QVERIFY(!none.registerOn(QDBusConnection(QStringLiteral("no such connection"))));
}

void TestMpris::metadataOfTheEpisodePlaying()
{
    playAlbum({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")});
    QVariantMap data = metadata();
    QCOMPARE(data.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("t-c1"));
    QCOMPARE(data.value(QStringLiteral("xesam:url")).toString(), playerAddress(QStringLiteral("c1")));
    QVERIFY(!data.contains(QStringLiteral("mpris:length"))); // not known yet
    const QString firstId = data.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    QVERIFY(firstId.startsWith(QLatin1Char('/')));
    QVERIFY(firstId != MprisService::kNoTrack);

    // The report gives position and length in milliseconds, then paused, with the volume last.
    // MPRIS counts in microseconds, so 65'000 becomes a length of 65'000'000 below.
    m_session->playerStateReported({5'000, 65'000, false, 1.0, 0.5}, false, QUrl(playerAddress(QStringLiteral("c1"))));
    data = metadata();
    QCOMPARE(data.value(QStringLiteral("mpris:length")).toLongLong(), 65'000'000);
    QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.5);
    // At least 5 s, not exactly: the video plays, so the position may have run on between the
    // report and this read.
    QVERIFY(property(kPlayer, QStringLiteral("Position")).toLongLong() >= 5'000'000);
    QCOMPARE(waitForChange(QStringLiteral("PlaybackStatus")).value(QStringLiteral("PlaybackStatus")).toString(),
             QStringLiteral("Playing"));

    // Another episode, another id; the same episode again, the same id.
    m_session->playChosenRow(1);
    const QString secondId = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    QVERIFY(secondId != firstId);
    m_session->playChosenRow(0);
    // The id belongs to the episode and not to the act of playing it; a client that kept the id
    // can still use it with SetPosition after coming back.
    QCOMPARE(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), firstId);
}

void TestMpris::nextAndPreviousStepTheListAndAreAnnounced()
{
    playAlbum({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")});
    QSignalSpy due(m_session.get(), &WatchSession::playerDue);
    QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
    QCOMPARE(property(kPlayer, QStringLiteral("CanGoPrevious")).toBool(), false);
    // The property reads above ran the event loop, so announcements from playAlbum() may already
    // be recorded and would satisfy waitForChange() below.
    m_signals->changes.clear();

    QCOMPARE(call(kPlayer, QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.last().at(0).toString(), playerAddress(QStringLiteral("c2")));
    QCOMPARE(m_session->playingRow(), std::optional<int>(1));
    // Announced: the new title, and the list's start no longer an end.
    QVariantMap change = waitForChange(QStringLiteral("Metadata"));
    QVariantMap announced;
    change.value(QStringLiteral("Metadata")).value<QDBusArgument>() >> announced;
    QCOMPARE(announced.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("t-c2"));
    QCOMPARE(waitForChange(QStringLiteral("CanGoPrevious")).value(QStringLiteral("CanGoPrevious")).toBool(), true);

    // From the row the list shows selected, as Ctrl+Right steps.
    m_session->setSelectedRow(0);
    // Row 1 plays but row 0 is selected, so Next leads to row 1 and c2 once more, not on to c3.
    QCOMPARE(call(kPlayer, QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(due.last().at(0).toString(), playerAddress(QStringLiteral("c2")));

    // At the last row: CanGoNext false, announced, and Next does nothing.
    m_signals->changes.clear();
    QCOMPARE(call(kPlayer, QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(due.last().at(0).toString(), playerAddress(QStringLiteral("c3")));
    QCOMPARE(waitForChange(QStringLiteral("CanGoNext")).value(QStringLiteral("CanGoNext")).toBool(), false);
    QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
    const qsizetype plays = due.size();
    QCOMPARE(call(kPlayer, QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    // Next at the end is answered like any other call; only the unchanged count shows that nothing
    // was played.
    QCOMPARE(due.size(), plays);

    QCOMPARE(call(kPlayer, QStringLiteral("Previous")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(due.last().at(0).toString(), playerAddress(QStringLiteral("c2")));
}

void TestMpris::nothingNextAfterTheLastEpisodeOfADoubledAlbum()
{
    // The title scan's rows, then the kw scan's for the same episodes.
    playAlbum({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c1"),
               QStringLiteral("c2"), QStringLiteral("c3")});
    QSignalSpy due(m_session.get(), &WatchSession::playerDue);
    m_session->playChosenRow(2);
    m_session->setSelectedRow(2);
    // Row 3 follows in the list but holds c1 again, so the end is judged by episode and not by row
    // count.
    QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
    QCOMPARE(property(kPlayer, QStringLiteral("CanGoPrevious")).toBool(), true);
    QCOMPARE(call(kPlayer, QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    // The one play is playChosenRow(2) itself; Next added none.
    QCOMPARE(due.size(), 1);
    // From a kw row: the episode after its own, at its first row.
    m_session->setSelectedRow(4);
    QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
    QCOMPARE(call(kPlayer, QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(due.last().at(0).toString(), playerAddress(QStringLiteral("c3")));
    // Row 4 is c2, so c3 comes next. It stands at rows 2 and 5, and the first is taken, which puts
    // the session at the end again.
    QCOMPARE(m_session->playingRow(), std::optional<int>(2));
    QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
}

// Each command is written as "kind value". As the rows show, kind 0 plays, 1 pauses and 2 moves to
// a position in milliseconds. An empty list means the call is answered but sends nothing to the
// video.
void TestMpris::callsBecomeCommands_data()
{
    // The video is at 5 s of 60 s, paused, when the call comes.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QStringList>("commands");
    const auto longs = [](qlonglong value) { return QVariantList{value}; };
    QTest::newRow("Play") << QStringLiteral("Play") << QVariantList() << QStringList{QStringLiteral("0 0")};
    QTest::newRow("Pause") << QStringLiteral("Pause") << QVariantList() << QStringList{QStringLiteral("1 0")};
    QTest::newRow("PlayPause, paused") << QStringLiteral("PlayPause") << QVariantList() << QStringList{QStringLiteral("0 0")};
    // Stop is two commands, and their order counts: pause first, then back to the start.
    QTest::newRow("Stop") << QStringLiteral("Stop") << QVariantList()
                          << QStringList{QStringLiteral("1 0"), QStringLiteral("2 0")};
    // Seek is relative and in microseconds: 5'000 ms plus 10'000'000 us gives 15'000 ms.
    QTest::newRow("Seek forward") << QStringLiteral("Seek") << longs(10'000'000) << QStringList{QStringLiteral("2 15000")};
    // The lowest int64 as an offset must end at the start of the video, without the sum wrapping
    // round to a large position.
    QTest::newRow("Seek back by 2^63") << QStringLiteral("Seek") << longs(std::numeric_limits<qint64>::min())
                                       << QStringList{QStringLiteral("2 0")};
    QTest::newRow("SetPosition, the playing episode")
        << QStringLiteral("SetPosition") << QVariantList{QString(), qlonglong(30'000'000)}
        << QStringList{QStringLiteral("2 30000")};
    QTest::newRow("SetPosition, another episode's id: nothing")
        << QStringLiteral("SetPosition")
        << QVariantList{QStringLiteral("/org/trelvane/korvani/episode/e00"), qlonglong(30'000'000)} << QStringList();
    // The length itself is still a valid position; the limit is passed only beyond it.
    QTest::newRow("SetPosition at the length")
        << QStringLiteral("SetPosition") << QVariantList{QString(), qlonglong(60'000'000)}
        << QStringList{QStringLiteral("2 60000")};
    QTest::newRow("SetPosition beyond the length: nothing")
        << QStringLiteral("SetPosition") << QVariantList{QString(), qlonglong(61'000'000)} << QStringList();
    // Checked before any rounding to milliseconds.
    QTest::newRow("SetPosition 1 us beyond the length: nothing")
        << QStringLiteral("SetPosition") << QVariantList{QString(), qlonglong(60'000'001)} << QStringList();
    QTest::newRow("SetPosition at -1 us: nothing")
        << QStringLiteral("SetPosition") << QVariantList{QString(), qlonglong(-1)} << QStringList();
    // Division drops the fraction toward zero, so -999 us would become 0 ms and pass for a seek to
    // the start if it were rounded first. In the same way 60'000'001 us would become the length.
    QTest::newRow("SetPosition at -999 us: nothing")
        << QStringLiteral("SetPosition") << QVariantList{QString(), qlonglong(-999)} << QStringList();
    QTest::newRow("SetPosition at 2^63-1: nothing")
        << QStringLiteral("SetPosition") << QVariantList{QString(), std::numeric_limits<qlonglong>::max()}
        << QStringList();
}

void TestMpris::callsBecomeCommands()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QStringList, commands);
    playAlbum({QStringLiteral("c1"), QStringLiteral("c2")});
    m_session->playerStateReported({5'000, 60'000, true, 1.0, 1.0}, false, QUrl(playerAddress(QStringLiteral("c1"))));
    if (method == QLatin1String("SetPosition")) {
        // An empty id stands for the playing episode's.
        const QString id = arguments.at(0).toString();
        // The id is known only once the episode plays, long after the data rows were built, so it
        // is filled in here. It must go out as an object path; a string would not match
        // SetPosition's signature.
        arguments[0] = QVariant::fromValue(id.isEmpty() ? m_service->trackId() : QDBusObjectPath(id));
    }
    QStringList sent;
    // Connected after the album and the report are in place, so that only commands caused by the
    // call under test are collected.
    connect(m_session.get(), &WatchSession::videoCommanded, this, [&sent](const VideoCommand& command) {
        sent << QStringLiteral("%1 %2").arg(command.kind).arg(command.value);
    });
    const QDBusMessage reply = call(kPlayer, method, arguments);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(sent, commands);
}

void TestMpris::seekedFollowsTheVideo()
{
    playAlbum({QStringLiteral("c1")});
    const QUrl page(playerAddress(QStringLiteral("c1")));
    m_session->playerStateReported({1'000, 60'000, false, 1.0, 1.0}, false, page);
    // The second argument marks the report as a jump. The first report, without it, must give no
    // Seeked, so the list holds just 30'000 ms as 30'000'000 us.
    m_session->playerStateReported({30'000, 60'000, false, 1.0, 1.0}, true, page);
    QTRY_COMPARE(m_signals->seeks, QList<qlonglong>{30'000'000});
    // A page loading before this one's report: no seek of this episode.
    m_session->playerStateReported({7'000, 60'000, false, 1.0, 1.0}, true, QUrl(playerAddress(QStringLiteral("c9"))));
    // The value matters less than the round trip: the bus keeps one sender's messages in order, so
    // a Seeked wrongly sent for c9 would come ahead of this reply.
    QCOMPARE(property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);
    QCOMPARE(m_signals->seeks, QList<qlonglong>{30'000'000});
}

void TestMpris::openUriGoesTheWayOfAHandOver()
{
    QSignalSpy offered(m_service.get(), &MprisService::addressOffered);
    QCOMPARE(call(kPlayer, QStringLiteral("OpenUri"), {kAlbum}).type(), QDBusMessage::ReplyMessage);
    // The service does not open the address itself; it offers it by signal and leaves the rest to
    // whoever is connected.
    QCOMPARE(offered.size(), 1);
    QCOMPARE(offered.first().at(0).toString(), kAlbum);

    // Refused as a hand-over is, with its words; nothing offered.
    const QString refused[] = {QString(), QStringLiteral("http://www.videosite.example/nothing-here"),
                               QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://www.videosite.example/albumplay/x.html"),
                               QStringLiteral("http://www.videosite.example/albumplay/") + QString(1 << 20, QLatin1Char('a')) +
                                   QStringLiteral(".html")};
    // In turn: an empty address, a path of the site outside albumplay, a local file, the right
    // host under the wrong scheme, and a fitting address grown by 1 << 20 = 1'048'576 characters.
    for (const QString& uri : refused) {
        const QDBusMessage reply = call(kPlayer, QStringLiteral("OpenUri"), {uri});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QVERIFY(!reply.errorMessage().isEmpty());
    }
    QCOMPARE(offered.size(), 1);
}

void TestMpris::hostileCallsAreAnsweredAndChangeNothing()
{
    playAlbum({QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")});
    m_session->playerStateReported({5'000, 60'000, true, 1.0, 1.0}, false, QUrl(playerAddress(QStringLiteral("c1"))));
    QSignalSpy commands(m_session.get(), &WatchSession::videoCommanded);
    QSignalSpy due(m_session.get(), &WatchSession::playerDue);
    QSignalSpy offered(m_service.get(), &MprisService::addressOffered);

    // Every method with arguments of the wrong type: an error, nothing done.
    const QVariantList wrong = {QStringLiteral("x"), 1.5, true, QVariant::fromValue(QDBusObjectPath(QStringLiteral("/a")))};
    for (const char* method : {"Next", "Previous", "Pause", "PlayPause", "Stop", "Play", "Seek", "SetPosition", "OpenUri"}) {
        for (const QVariant& argument : wrong) {
            // The argument goes in twice, so that the call fits no method even where one value
            // alone would, as a single string does for OpenUri.
            const QDBusMessage reply = call(kPlayer, QString::fromLatin1(method), {argument, argument});
            QVERIFY2(reply.type() == QDBusMessage::ErrorMessage, method);
        }
    }
    for (const char* property : {"Volume", "Rate"}) {
        // Set takes its value as a variant, so the call itself is well formed and it is the string
        // inside that must be refused for a number.
        const QDBusMessage reply = call(kProperties, QStringLiteral("Set"),
                                        {kPlayer, QString::fromLatin1(property),
                                         QVariant::fromValue(QDBusVariant(QStringLiteral("loud")))});
        QVERIFY2(reply.type() == QDBusMessage::ErrorMessage, property);
    }
    // Read-only properties stay so.
    QCOMPARE(call(kProperties, QStringLiteral("Set"),
                  {kPlayer, QStringLiteral("Position"), QVariant::fromValue(QDBusVariant(qlonglong(0)))})
                 .type(),
             QDBusMessage::ErrorMessage);
    QCOMPARE(commands.size(), 0);
    QCOMPARE(due.size(), 0);
    QCOMPARE(offered.size(), 0);

    // Volume and Rate set in range pass; out of range they are held or ignored.
    QCOMPARE(call(kProperties, QStringLiteral("Set"),
                  {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(1e308))})
                 .type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(call(kProperties, QStringLiteral("Set"),
                  {kPlayer, QStringLiteral("Rate"), QVariant::fromValue(QDBusVariant(-1e308))})
                 .type(),
             QDBusMessage::ReplyMessage);
    // One command from two accepted calls: the volume is held to 1.0 and sent on, while the
    // negative rate is answered and dropped.
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().at(0).value<VideoCommand>(), (VideoCommand{VideoCommand::Volume, 1.0}));

    // Next 500 times as fast as the bus takes them: the list's end, one episode.
    for (int i = 0; i < 500; ++i)
        m_client->call(QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath, kPlayer,
                                                      QStringLiteral("Next")),
                       QDBus::NoBlock);
    QTRY_COMPARE(m_session->playingRow(), std::optional<int>(2));
    // This read is sent after the 500 calls on the same connection, so its answer means they have
    // been handled and the count below is final.
    QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
    // Only the steps to c2 and c3 start an episode; the other 498 calls find the end of the list.
    QCOMPARE(due.size(), 2);
    QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(), QStringLiteral("Korvani"));
}

void TestMpris::playerctlSeesOnePlayer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
        QSKIP("playerctl is not installed (scripts/install-deps.sh test)");
    playAlbum({QStringLiteral("c1"), QStringLiteral("c2")});
    m_session->playerStateReported({5'000, 60'000, false, 1.0, 1.0}, false, QUrl(playerAddress(QStringLiteral("c1"))));
    // Runs the real program and returns its trimmed standard output, or "(no answer)" if it does
    // not finish within 10 s. The spy can be made after start(), since finished() comes only once
    // the event loop runs.
    const auto playerctl = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("playerctl"), arguments);
        // The service answers from this thread: wait with the event loop running.
        QSignalSpy finished(&process, &QProcess::finished);
        if (!finished.wait(10000))
            return QStringLiteral("(no answer)");
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    // playerctl lists one name per line without the MPRIS prefix, so equality also shows that no
    // second player is on the bus.
    QCOMPARE(playerctl({QStringLiteral("-l")}), QStringLiteral("korvani"));
    QCOMPARE(playerctl({QStringLiteral("-p"), QStringLiteral("korvani"), QStringLiteral("metadata"),
                        QStringLiteral("--format"), QStringLiteral("{{title}}|{{xesam:url}}|{{mpris:length}}")}),
             QStringLiteral("t-c1|%1|60000000").arg(playerAddress(QStringLiteral("c1"))));
    QSignalSpy due(m_session.get(), &WatchSession::playerDue);
    // The output is not looked at; the playerDue signal shows that the command arrived.
    playerctl({QStringLiteral("-p"), QStringLiteral("korvani"), QStringLiteral("next")});
    QCOMPARE(due.size(), 1);
    QCOMPARE(due.first().at(0).toString(), playerAddress(QStringLiteral("c2")));
}

QTEST_GUILESS_MAIN(TestMpris)
#include "tst_mpris.moc"
