/*
 * Sends desktop notifications about new episodes over D-Bus and turns a chosen action into a
 * request to play. announce() makes the call without waiting; the reply brings the service's id,
 * under which m_shown keeps the series and its first new episode. The signals connected in the
 * constructor then find their entry by that id, and ids not in the table are ignored.
 */
#include "follow/NewEpisodeNotifier.h"

#include "follow/FollowChecker.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace korvani {
namespace {

const QString kAppName = QStringLiteral("Korvani");
// The icon and the desktop entry the program is installed with.
const QString kIconName = QStringLiteral("korvani");
const QString kDesktopEntry = QStringLiteral("korvani");
// Notifications above this many stay in the service's memory without end.
constexpr int kKeptNotifications = 200;

} // namespace

NewEpisodeNotifier::NewEpisodeNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    // SLOT() matches by the text of the signature, so the slots' parameter types must stay those
    // of the D-Bus signals: (uint, string) here, (uint, uint) for the last.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                  SLOT(activationToken(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
}

QString NewEpisodeNotifier::summary(const QString& name)
{
    return QStringLiteral("《%1》更新了").arg(name);
}

QString NewEpisodeNotifier::body(const QList<EpisodeRow>& rows)
{
    if (rows.isEmpty())
        return {};
    if (rows.size() == 1)
        return rows.first().title;
    // The title goes in last, so a % in it is not taken for a place marker: 3 rows starting with
    // 第5集 give 更新了 3 集：第5集.
    return QStringLiteral("更新了 %1 集：%2").arg(rows.size()).arg(rows.first().title);
}

void NewEpisodeNotifier::announce(const QString& albumAddress, const QString& name, const QList<EpisodeRow>& rows)
{
    // rows.first() below needs at least one row.
    if (rows.isEmpty() || !m_bus.isConnected()) {
        qCDebug(lcFollow) << "no session bus: new episodes of" << albumAddress << "shown by their badge alone";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // Started by the bus when it knows how; with no service the call fails.
    call.setAutoStartService(true);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopEntry}};
    // The explicit types fix the call's signature: 0 replaces no earlier notification, -1 leaves
    // the display time to the service, and the list holds pairs of action key and label.
    call << kAppName << uint(0) << kIconName << summary(name) << body(rows)
         << QStringList{QString::fromLatin1(kPlayAction), QStringLiteral("播放")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Captures copies, as the caller's rows may be gone when the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, albumAddress, code = rows.first().code](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    qCDebug(lcFollow) << "no notification for" << albumAddress << "-" << reply.error().message();
                    return;
                }
                // QHash keeps no order, so the entry that makes room is not necessarily the
                // oldest.
                if (m_shown.size() >= kKeptNotifications)
                    m_shown.erase(m_shown.begin());
                m_shown.insert(reply.value(), Shown{albumAddress, code, {}});
            });
}

void NewEpisodeNotifier::activationToken(uint id, const QString& token)
{
    // Sent just before the action it goes with.
    const auto found = m_shown.find(id);
    if (found != m_shown.end())
        found->token = token;
}

void NewEpisodeNotifier::actionInvoked(uint id, const QString& action)
{
    const auto found = m_shown.find(id);
    if (found == m_shown.end())
        return;
    if (action != QString::fromLatin1(kPlayAction) && action != QStringLiteral("default"))
        return;
    // Copied before the erase, which invalidates the iterator; erased before the signal, so a
    // repeated action on the same id plays nothing.
    const Shown shown = *found;
    m_shown.erase(found);
    Q_EMIT playRequested(shown.album, shown.code, shown.token);
}

void NewEpisodeNotifier::closed(uint id, uint reason)
{
    Q_UNUSED(reason);
    m_shown.remove(id);
}

} // namespace korvani
