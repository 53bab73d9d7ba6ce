#pragma once
// When each followed series' page is fetched again. No timer and no fetch of
// its own: it is told what happens and answers what is due, on the clock it
// is given, so its tests turn a fake clock.
//
//   nothing is due before the start-up has ended, while a load of the
//   viewer's runs, or while a check runs (one series at a time);
//   two checks start at least kMinimumGapMs apart, whatever the series;
//   a series is due at once when the start-up ends or it is followed (or a
//   check is asked for), then every interval after a check that went well;
//   a failed check doubles the series' wait (from the interval) up to kMaximumWaitMs;
//   a check called off for a load is due again once the load is over.

#include "watch/MonotonicClock.h"

#include <QString>

#include <optional>
#include <vector>

namespace korvani {

class FollowSchedule {
public:
    static constexpr qint64 kDefaultIntervalMs = 2 * 60 * 60 * 1000;
    static constexpr qint64 kMinimumGapMs = 60 * 1000;
    static constexpr qint64 kMaximumWaitMs = 24 * 60 * 60 * 1000;

    explicit FollowSchedule(MonotonicClock clock, qint64 intervalMs = kDefaultIntervalMs);

    // Kept between kMinimumGapMs and kMaximumWaitMs.
    void setInterval(qint64 intervalMs);
    qint64 interval() const { return m_intervalMs; }

    // Events.
    void startUpEnded();
    void setLoadRunning(bool running);
    void add(const QString& address); // due at once; one added again keeps its place
    void remove(const QString& address);
    void checkNow(const QString& address); // due at once, its wait as it was
    // The series to fetch now, the earliest due first, and its check begun;
    // none when nothing may start now.
    std::optional<QString> take();
    // The check of `address` begun by take() is over.
    void finished(const QString& address, bool ok);
    // It was called off (a load of the viewer's began): due again at once,
    // its wait as it was.
    void interrupted(const QString& address);
    const QString& running() const { return m_running; }

    // Milliseconds until take() may give a series (0: now); none while
    // nothing can become due by time alone.
    std::optional<qint64> untilDue() const;
    // The wait after the series' last check.
    qint64 waitOf(const QString& address) const;
    bool checking() const { return !m_running.isEmpty(); }

private:
    struct Entry {
        QString address;
        qint64 dueMs = 0;
        qint64 waitMs = 0;
    };
    Entry* find(const QString& address);
    const Entry* earliest() const;

    MonotonicClock m_clock;
    qint64 m_intervalMs;
    std::vector<Entry> m_entries; // in the order they were added
    bool m_started = false;
    bool m_loadRunning = false;
    QString m_running;
    std::optional<qint64> m_lastStartMs;
};

} // namespace korvani
