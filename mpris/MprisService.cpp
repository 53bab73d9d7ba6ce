/*
 * Shows the viewing session on the session bus as a media player. The constructor makes both
 * adaptors as children, which registerOn then exports together with the object before it asks for
 * a name. After that, nowPlayingChanged leads to announceChanges, which compares a new snapshot of
 * the properties with m_announced and sends the differences; videoSeeked goes out as Seeked. m_bus
 * stays empty until the object is registered, and answerError and announceChanges send nothing
 * while it is.
 */
#include "mpris/MprisService.h"

#include "mpris/MediaPlayer2Adaptor.h"
#include "mpris/MprisLog.h"
#include "mpris/PlayerAdaptor.h"
#include "watch/WatchSession.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace korvani {

const QString MprisService::kServiceName = QStringLiteral("org.mpris.MediaPlayer2.korvani");
const QString MprisService::kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString MprisService::kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

namespace {

// Track ids live outside /org/mpris, which the protocol keeps for itself.
const QString kTrackIdPrefix = QStringLiteral("/org/trelvane/korvani/episode/e");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

} // namespace

MprisService::MprisService(WatchSession& session, QObject* parent)
    : QObject(parent), m_session(session), m_player(new PlayerAdaptor(this))
{
    // No member holds this adaptor: as a child it is deleted with the service, and ExportAdaptors
    // finds it among the children.
    new MediaPlayer2Adaptor(this);
    // The baseline for the first comparison; with an empty map the first change would announce
    // every property, changed or not.
    m_announced = announcedProperties();
    connect(&m_session, &WatchSession::nowPlayingChanged, this, &MprisService::announceChanges);
    // The session counts in milliseconds and the bus in microseconds: a jump to 1500 is sent as
    // 1500000.
    connect(&m_session, &WatchSession::videoSeeked, m_player,
            [this](qint64 positionMs) { Q_EMIT m_player->Seeked(positionMs * 1000); });
}

MprisService::~MprisService()
{
    if (!m_bus)
        return;
    if (!m_serviceName.isEmpty())
        m_bus->unregisterService(m_serviceName);
    m_bus->unregisterObject(kObjectPath);
}

bool MprisService::registerOn(const QDBusConnection& bus)
{
    if (!bus.isConnected()) {
        qCInfo(lcMpris) << "no session bus: the desktop's media controls do not see Korvani";
        return false;
    }
    QDBusConnection connection = bus;
    if (!connection.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcMpris) << "the media player's object is taken on the session bus";
        return false;
    }
    // Kept before a name is won, so that the destructor takes the object off the bus even when
    // both names are refused.
    m_bus = connection;
    // For process 4321 the second name ends in ".instance4321", so another running copy can appear
    // beside the first.
    for (const QString& name :
         {kServiceName, kServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        if (connection.registerService(name)) {
            m_serviceName = name;
            qCDebug(lcMpris) << "on the session bus as" << name;
            return true;
        }
    }
    qCWarning(lcMpris) << "the session bus gave the media player no name:" << connection.lastError().message();
    return false;
}

QDBusObjectPath MprisService::trackId() const
{
    // The code "a-1" gives an id ending in "e612d31", the hex of its UTF-8 bytes.
    const QString& code = m_session.nowPlaying().code;
    if (code.isEmpty())
        return QDBusObjectPath(kNoTrack);
    // An object path takes only [A-Za-z0-9_]; a code may hold anything.
    return QDBusObjectPath(kTrackIdPrefix + QString::fromLatin1(code.toUtf8().toHex()));
}

QVariantMap MprisService::metadata() const
{
    // The track id is present even without an episode, as kNoTrack; the other fields need one.
    QVariantMap metadata{{QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())}};
    const WatchSession::NowPlaying& playing = m_session.nowPlaying();
    if (playing.code.isEmpty())
        return metadata;
    metadata.insert(QStringLiteral("xesam:title"), playing.title);
    metadata.insert(QStringLiteral("xesam:url"), playing.playerAddress.toString());
    // A negative duration leaves mpris:length out; zero is still sent.
    const qint64 durationMs = m_session.video().durationMs;
    if (durationMs >= 0)
        metadata.insert(QStringLiteral("mpris:length"), durationMs * 1000);
    return metadata;
}

QString MprisService::playbackStatus() const
{
    if (m_session.videoStopped())
        return QStringLiteral("Stopped");
    return m_session.video().paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

void MprisService::answerError(const QDBusMessage& call, QDBusError::ErrorType type, const QString& text) const
{
    if (!m_bus)
        return;
    // Tells Qt that the answer is sent by hand; otherwise it would add its own reply once the slot
    // returns.
    call.setDelayedReply(true);
    m_bus->send(call.createErrorReply(type, text));
}

// PlayerAdaptor's getters work out the Can... values separately, so a rule changed here must
// change there too, or the signal and a read would disagree.
QVariantMap MprisService::announcedProperties() const
{
    const bool episode = !m_session.nowPlaying().code.isEmpty();
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Rate"), m_session.video().rate},
        {QStringLiteral("Volume"), m_session.video().volume},
        {QStringLiteral("CanGoNext"), m_session.canStep(1)},
        {QStringLiteral("CanGoPrevious"), m_session.canStep(-1)},
        {QStringLiteral("CanPlay"), episode},
        {QStringLiteral("CanPause"), episode},
        {QStringLiteral("CanSeek"), episode && m_session.video().durationMs >= 0},
    };
}

void MprisService::announceChanges()
{
    const QVariantMap now = announcedProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // Stored before the early return, so changes made while off the bus are not announced late.
    m_announced = now;
    if (changed.isEmpty() || !m_bus)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The empty list is for properties named without a value; here each changed one carries its
    // new value.
    signal << kPlayerInterface << changed << QStringList();
    m_bus->send(signal);
}

} // namespace korvani
