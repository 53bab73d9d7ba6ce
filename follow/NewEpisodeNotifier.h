#pragma once
// The word on the desktop: one notification per followed series and check
// that found new episodes (org.freedesktop.Notifications.Notify on the
// session bus): summary 《NAME》更新了, the new episode's title as the body
// (更新了 N 集：FIRST for more), the program's icon and desktop-entry hint, and
// an action 播放 that asks for the first new episode to be played, with the
// activation token the desktop sent with it. Without a notification service
// nothing happens but a line at debug level: the badge in 我的追剧 says it.

#include "episodes/EpisodeRows.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

namespace korvani {

class NewEpisodeNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kPlayAction = "play";

    explicit NewEpisodeNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    static QString summary(const QString& name);
    static QString body(const QList<EpisodeRow>& rows);

    // Sends one notification; returns at once.
    void announce(const QString& albumAddress, const QString& name, const QList<EpisodeRow>& rows);

Q_SIGNALS:
    // 播放 was chosen on the notification for `code` of `albumAddress`;
    // `token`: the activation token the desktop gave with it (may be empty).
    void playRequested(const QString& albumAddress, const QString& code, const QString& token);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void activationToken(uint id, const QString& token);
    void closed(uint id, uint reason);

private:
    struct Shown {
        QString album;
        QString code;
        QString token;
    };
    QDBusConnection m_bus;
    QHash<uint, Shown> m_shown; // by the service's id, until closed or acted on
};

} // namespace korvani
