#pragma once
// How followed series are checked and announced, in the same settings.ini as
// the playback settings: the check's interval in minutes
// (Follow/CheckIntervalMinutes, 120 unless set) and whether new episodes go
// to the desktop as a notification (Follow/NotifyNewEpisodes, 新剧集通知, on
// unless turned off). Read when made; the switch is written at once.

#include <QString>

namespace korvani {

class FollowSettings {
public:
    explicit FollowSettings(QString path);
    // Not read from or written to any file: for tests.
    static FollowSettings inMemory(qint64 intervalMs);

    qint64 intervalMs() const { return m_intervalMs; }
    bool notify() const { return m_notify; }
    void setNotify(bool on);

private:
    FollowSettings() = default;

    QString m_path; // empty: in memory only
    qint64 m_intervalMs = 0;
    bool m_notify = true;
};

} // namespace korvani
