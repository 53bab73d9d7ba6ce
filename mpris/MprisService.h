#pragma once
// Korvani's own player for the desktop's media controls (MPRIS): the panel,
// the lock screen, a phone or `playerctl` see the episode playing and drive
// the viewing session. The session decides everything; this object only
// shows its state on the bus, announces each change (PropertiesChanged,
// Seeked) and passes calls on, checked, as the session's ways in. What only
// the window can do (come to the front, quit, play a handed-over address)
// leaves as signals for main.cpp to connect.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace korvani {

class PlayerAdaptor;
class WatchSession;

class MprisService : public QObject {
    Q_OBJECT
public:
    static const QString kServiceName;
    static const QString kObjectPath;
    // The track id of no episode.
    static const QString kNoTrack;

    explicit MprisService(WatchSession& session, QObject* parent = nullptr);
    ~MprisService() override; // off the bus

    // The object, then the name (".instance<PID>" appended when another
    // player holds it). False, with one log line, when there is no bus or it
    // takes neither; the program then runs without.
    bool registerOn(const QDBusConnection& bus);
    const QString& serviceName() const { return m_serviceName; }

    WatchSession& session() const { return m_session; }
    // An object path of the playing episode's own: the same episode, the same id.
    QDBusObjectPath trackId() const;
    QVariantMap metadata() const;
    QString playbackStatus() const;
    // Answers `call` (an adaptor's) with an error in place of its reply.
    void answerError(const QDBusMessage& call, QDBusError::ErrorType type, const QString& text) const;

Q_SIGNALS:
    void raiseRequested();
    void quitRequested();
    // An address a client asked to open, taken by the hand-over's verdict.
    void addressOffered(const QString& address);

private:
    // The Player properties whose changes are announced (Position is not:
    // clients read it, and learn of jumps from Seeked).
    QVariantMap announcedProperties() const;
    void announceChanges();

    WatchSession& m_session;
    PlayerAdaptor* m_player;
    std::optional<QDBusConnection> m_bus;
    QString m_serviceName;
    QVariantMap m_announced;
};

} // namespace korvani
