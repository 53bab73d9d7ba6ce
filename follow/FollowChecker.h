#pragma once
// The followed series and their check: following and forgetting one, and
// fetching each followed album's page when the schedule says, one at a time,
// through the same fetch job (and limits) as a load, scanned as a load scans
// it. What a check finds is stored with the history at once.

#include "episodes/EpisodeRows.h"
#include "follow/FollowSchedule.h"
#include "follow/FollowSettings.h"
#include "history/HistoryRecords.h"
#include "web/HttpTransport.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

class QTimer;

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcFollow)

class FetchJob;
class History;

// What a check's fetch brings back from the worker.
struct FollowedPage {
    EpisodeRows rows;
    QString title; // the page's own <title>, within bounds; empty: none
};

class FollowChecker : public QObject {
    Q_OBJECT
public:
    FollowChecker(History& history, FollowSettings settings, MonotonicClock clock = steadyClock(),
                  QObject* parent = nullptr);
    ~FollowChecker() override;

    const FollowSchedule& schedule() const { return m_schedule; }
    History& history() const { return m_history; }
    // 新剧集通知: whether new episodes go to the desktop.
    bool notifies() const { return m_settings.notify(); }
    void setNotifies(bool on) { m_settings.setNotify(on); }
    bool isFollowed(const QString& albumAddress) const;
    // The check's fetches, for a test's own limits.
    void setLimits(const TransportLimits& limits) { m_limits = limits; }

    // Follows the album at `albumAddress` with the rows its load listed;
    // false when kFollowedLimit series are followed already.
    bool follow(const QString& albumAddress, const EpisodeRows& rows);
    void unfollow(const QString& albumAddress);
    void checkNow(const QString& albumAddress);
    // Marks the episodes listed before `fromCode` (or before the first new
    // one) as watched.
    void markEarlierWatched(const QString& albumAddress, const QString& fromCode = {});
    // Series the history follows now that were not checked yet (an import)
    // join the schedule.
    void followedAdded();

    // What the program tells it.
    void startUpEnded();
    void setLoadRunning(bool running);

Q_SIGNALS:
    // The list, or one entry of it, changed: what the view shows.
    void followedChanged();
    // A check found episodes its page did not list before, in page order,
    // with their titles; once per series and check.
    void newEpisodes(const QString& albumAddress, const QString& name, const QList<korvani::EpisodeRow>& rows);

private:
    void reschedule();
    void checkDue();
    void fetched(const QString& address, const FollowedPage& page);
    void fetchFailed(const QString& address, const QString& message);

    History& m_history;
    FollowSettings m_settings;
    FollowSchedule m_schedule;
    FetchJob* m_job;
    QTimer* m_timer;
    TransportLimits m_limits;
    QString m_fetching;
};

} // namespace korvani

Q_DECLARE_METATYPE(korvani::FollowedPage)
