#include "watch/EpisodePace.h"

#include "watch/SeriesPace.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvani {
namespace {

// A timer's wake-up and the video's own clock differ by a few milliseconds:
// the ending counts as reached this close to it.
constexpr qint64 kReachedWithinMs = 50;
// Back this far before the end, the end is a new one: it is announced, and
// acted on, again.
constexpr qint64 kBackFromEndMs = 1000;
// A playing video reports every second; a report older than this is stale.
constexpr qint64 kFreshReportMs = 1500;
// The longest a timer is asked to wait.
constexpr double kLongestWaitMs = 24.0 * 3600 * 1000;

bool sameRate(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

EpisodePace::EpisodePace(const PlayerState& player, QObject* parent) : QObject(parent), m_player(player)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &EpisodePace::checkNow);
}

void EpisodePace::startEpisode(const SeriesSettings& series)
{
    ++m_episodeNumber;
    m_episode = Episode{series};
    m_timer.stop();
    m_wakeInMs.reset();
    showUpNext({});
}

void EpisodePace::setSeries(const SeriesSettings& series)
{
    // Another speed is learnt from the page only once it has played at it.
    if (!sameRate(series.rate, m_episode.series.rate))
        m_episode.rateSettled = false;
    m_episode.series = series;
    checkNow();
}

void EpisodePace::setFollowing(const Following& following)
{
    m_following = following;
    checkNow();
}

void EpisodePace::videoReported()
{
    const VideoState& video = m_player.video();
    followRate(video.rate);
    // Once the length is known: past the opening, unless it started further in.
    if (!m_episode.startChecked && video.durationMs > 0) {
        m_episode.startChecked = true;
        if (const std::optional<qint64> to = introSkipTo(m_episode.series, video.positionMs, video.durationMs))
            Q_EMIT seekDue(*to);
    }
    checkNow();
}

void EpisodePace::followRate(double reportedRate)
{
    Episode& episode = m_episode;
    if (!episode.rateSettled) {
        // The page starts at its own speed, and a report may still be on its
        // way from before a command: nothing is learnt from the page until
        // it has played at the series' speed.
        if (sameRate(reportedRate, episode.series.rate)) {
            episode.rateSettled = true;
            episode.reportedRate = reportedRate;
        } else {
            Q_EMIT rateDue(episode.series.rate);
        }
        return;
    }
    if (sameRate(reportedRate, episode.reportedRate))
        return;
    // Changed by the viewer in the site's own controls (or the desktop's):
    // the series keeps it, within its bounds.
    episode.reportedRate = reportedRate;
    const double kept = keptSeriesRate(reportedRate);
    if (sameRate(kept, episode.series.rate))
        return;
    episode.series.rate = kept; // learnt from the page: settled already
    Q_EMIT rateChosen(kept);
}

bool EpisodePace::waitsForViewer() const
{
    return m_following.askStillWatching && m_unattended >= kUnattendedEpisodes;
}

void EpisodePace::checkNow()
{
    m_timer.stop();
    m_wakeInMs.reset();
    const VideoState& video = m_player.video();
    if (!m_player.hasEpisode() || video.durationMs <= 0)
        return;
    const SeriesSettings& series = m_episode.series;
    const qint64 duration = video.durationMs;
    const qint64 end = episodeEndMs(series, duration);
    // Reports come every second while the video plays: an older one means it
    // stalls (or the page has gone), and its position is all that is known.
    const std::optional<qint64> age = m_player.reportAgeMs();
    const bool fresh = age && *age <= kFreshReportMs;
    const qint64 now = fresh ? m_player.positionNow() : video.positionMs;
    if (now < end - kUpNextMs)
        m_episode.upNextCancelled = false; // back before the announcement: a new approach to the end
    if (now < end - kBackFromEndMs)
        m_episode.endReached = false;
    if (outroApplies(series, duration) && now >= series.outroStartMs - kReachedWithinMs && !m_episode.endReached) {
        Q_EMIT endingReached(duration);
        return;
    }
    const bool followsByItself = m_following.next && m_following.autoNext && !m_episode.upNextCancelled
        && !m_episode.endReached && !waitsForViewer();
    if (followsByItself && inUpNextStretch(series, now, duration))
        showUpNext({UpNext::NextEpisode, m_following.next->row, m_following.next->title});
    else if (m_upNext.kind == UpNext::NextEpisode)
        showUpNext({});
    if (video.paused || video.rate <= 0 || !fresh)
        return;
    // Wakes where the announcement starts, or where the ending does.
    qint64 wake = -1;
    if (now < end - kUpNextMs)
        wake = end - kUpNextMs;
    else if (outroApplies(series, duration) && now < series.outroStartMs)
        wake = series.outroStartMs;
    if (wake < 0)
        return;
    m_wakeInMs = qint64(std::min(std::ceil(double(wake - now) / video.rate), kLongestWaitMs));
    m_timer.start(int(*m_wakeInMs));
}

std::optional<qint64> EpisodePace::wakeInMs() const
{
    return m_wakeInMs;
}

bool EpisodePace::ended()
{
    // Its ending, then its real end: one end.
    if (std::exchange(m_episode.endReached, true))
        return false;
    m_timer.stop();
    m_wakeInMs.reset();
    if (m_upNext.kind == UpNext::NextEpisode)
        showUpNext({});
    // On the event loop's next turn, not inside the player's report.
    QTimer::singleShot(0, this, [this, episode = m_episodeNumber] { decideAfterEnd(episode); });
    return true;
}

void EpisodePace::decideEndAgain()
{
    if (!m_episode.endReached)
        return;
    QTimer::singleShot(0, this, [this, episode = m_episodeNumber] { decideAfterEnd(episode); });
}

void EpisodePace::decideAfterEnd(int episode)
{
    // Only for the episode that ended; not at an end the viewer cancelled.
    if (episode != m_episodeNumber || !m_following.autoNext || m_episode.upNextCancelled || !m_following.next)
        return;
    const NextRow next = *m_following.next;
    if (waitsForViewer()) {
        showUpNext({UpNext::StillWatching, next.row, next.title});
        return;
    }
    ++m_unattended;
    Q_EMIT nextDue(next.row);
}

void EpisodePace::viewerActed()
{
    m_unattended = 0;
    checkNow();
}

void EpisodePace::upNextTaken()
{
    m_unattended = 0;
}

void EpisodePace::cancelUpNext()
{
    if (m_upNext.kind == UpNext::NextEpisode)
        m_episode.upNextCancelled = true;
    showUpNext({});
}

void EpisodePace::showUpNext(const UpNext& upNext)
{
    if (upNext == m_upNext)
        return;
    m_upNext = upNext;
    Q_EMIT upNextChanged(m_upNext);
}

} // namespace korvani
