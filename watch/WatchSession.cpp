#include "watch/WatchSession.h"

#include "episodes/PlayerAddress.h"
#include "history/EpisodeProgress.h"
#include "history/History.h"
#include "watch/EpisodeFilterModel.h"
#include "watch/EpisodeListModel.h"
#include "watch/EpisodeLoad.h"
#include "watch/PlaybackSettings.h"
#include "watch/SeriesPace.h"
#include "watch/SeriesRows.h"

#include <QTimer>
#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <limits>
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

bool sameRate(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

WatchSession::WatchSession(const QString& historyPath, const QString& settingsPath, QObject* parent)
    : QObject(parent),
      m_history(std::make_unique<History>(historyPath)),
      m_progress(std::make_unique<EpisodeProgress>(m_history.get())),
      m_settings(std::make_unique<PlaybackSettings>(settingsPath)),
      m_episodes(new EpisodeListModel(this)),
      m_shown(new EpisodeFilterModel(m_episodes, this)),
      m_load(new EpisodeLoad(this))
{
    m_episodes->setHistory(m_history.get());

    connect(m_load, &EpisodeLoad::listCleared, this, [this] {
        m_episodes->clear();
        m_playingRow.reset();
        m_selectedRow.reset();
        showUpNext({});
        Q_EMIT nowPlayingChanged();
    });
    connect(m_load, &EpisodeLoad::listed, this, &WatchSession::listRows);
    connect(m_load, &EpisodeLoad::firstRowDue, this, &WatchSession::playFirstRow);
    connect(m_load, &EpisodeLoad::refused, this, &WatchSession::refused);
    connect(m_load, &EpisodeLoad::failed, this, &WatchSession::failed);
    connect(m_progress.get(), &EpisodeProgress::episodeEnded, this, &WatchSession::episodeEnded);
    // How far the playing episode got shows in its rows as it is saved.
    connect(m_progress.get(), &EpisodeProgress::positionSaved, m_episodes,
            qOverload<const QString&>(&EpisodeListModel::watchedChanged));
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &WatchSession::checkPace);
}

WatchSession::~WatchSession()
{
    // The playing episode's place is saved; the list stops reading the history.
    m_progress.reset();
    m_episodes->setHistory(nullptr);
}

bool WatchSession::autoNext() const
{
    return m_settings->autoNext();
}

bool WatchSession::askStillWatching() const
{
    return m_settings->askStillWatching();
}

const QList<RecentAddress>& WatchSession::recentAddresses() const
{
    return m_history->recentAddresses();
}

void WatchSession::open(const QString& address)
{
    Q_EMIT addressChanged(address);
    m_continueCode.clear();
    m_load->start(address);
}

void WatchSession::continueLatest()
{
    // Its own load of the most recent address, playing the row it stopped in.
    if (m_history->recentAddresses().isEmpty())
        return;
    const RecentAddress latest = m_history->recentAddresses().first();
    open(latest.address);
    m_continueCode = latest.lastCode;
}

void WatchSession::setAddressBoxText(const QString& text)
{
    m_boxText = text;
}

QString WatchSession::addressToPlayBy() const
{
    return m_load->addressToPlayBy(m_boxText);
}

void WatchSession::listRows(const EpisodeRows& rows)
{
    m_episodes->setRows(rows);
    // A reset list keeps no selection.
    m_selectedRow.reset();
    showUpNext({});
    Q_EMIT rowsListed();
    Q_EMIT nowPlayingChanged();
    if (!rows.isEmpty()) {
        m_history->recordAddress(m_load->address(), rows.first().title);
        Q_EMIT recentAddressesChanged();
    }
}

void WatchSession::playFirstRow(const QString& address)
{
    if (m_episodes->isEmpty())
        return;
    const int row = rowPlaying(*m_episodes, address, std::exchange(m_continueCode, QString()));
    Q_EMIT rowChosen(row);
    playRow(row, address);
}

void WatchSession::playChosenRow(std::optional<int> row)
{
    if (!row || *row < 0 || *row >= m_episodes->rowCount())
        return;
    playRow(*row, addressToPlayBy());
    m_load->rowChosen();
}

void WatchSession::playRow(int row, const QString& address)
{
    Q_EMIT titleChanged(QString());
    const QString code = codeForRow(*m_episodes, row, address);
    if (code.isNull())
        return;
    const QString player = playerAddress(code);
    // The episode before is saved; this one continues where it stopped.
    const qint64 resumeMs = m_progress->start(code, QUrl(player));
    Q_EMIT playerDue(player, resumeMs);
    m_playingRow = row;
    const QString title = m_episodes->title(row);
    const QString series = m_load->address().isEmpty() ? address : m_load->address();
    m_nowPlaying = {code, title, QUrl(player), series};
    m_video = VideoState();
    m_videoReportedAt.invalidate();
    m_videoStopped = false;
    m_paceTimer.stop();
    m_startChecked = m_endReached = m_upNextCancelled = m_rateSettled = false;
    m_reportedRate = SeriesSettings::kNormalRate;
    showUpNext({});
    m_history->recordAddress(address, title);
    m_history->recordAlbumCode(address, code);
    m_episodes->setPlayingCode(code);
    m_episodes->watchedChanged(code);
    Q_EMIT recentAddressesChanged();
    Q_EMIT seriesChanged();
    Q_EMIT titleChanged(title);
    Q_EMIT nowPlayingChanged();
}

void WatchSession::stepEpisode(int step, std::optional<int> from)
{
    const std::optional<int> to = rowStepped(*m_episodes, from ? from : m_playingRow, step);
    if (!to)
        return;
    Q_EMIT rowChosen(*to);
    playChosenRow(*to);
}

void WatchSession::setSelectedRow(std::optional<int> row)
{
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    Q_EMIT nowPlayingChanged();
}

bool WatchSession::canStep(int step) const
{
    return rowStepped(*m_episodes, m_selectedRow ? m_selectedRow : m_playingRow, step).has_value();
}

void WatchSession::playerProgressed(qint64 positionMs, qint64 durationMs, const QUrl& page)
{
    // Past an end acted on (the ending plays on), the episode stays
    // watched: its place there is no place to continue from.
    if (m_endReached && page == m_nowPlaying.playerAddress)
        return;
    m_progress->onProgress(positionMs, durationMs, page);
}

void WatchSession::playerEnded(qint64 durationMs, const QUrl& page)
{
    m_progress->onEnded(durationMs, page);
}

void WatchSession::playerStateReported(const VideoState& state, bool seeked, const QUrl& page)
{
    // A report still on its way from the page before is not this episode's.
    if (m_nowPlaying.code.isEmpty() || page != m_nowPlaying.playerAddress)
        return;
    m_video = state;
    m_videoReportedAt.start();
    if (!state.paused)
        m_videoStopped = false;
    Q_EMIT nowPlayingChanged();
    if (seeked)
        Q_EMIT videoSeeked(state.positionMs);
    followSeriesRate(state.rate);
    // Once the length is known: past the opening, unless it started further in.
    if (!m_startChecked && state.durationMs > 0) {
        m_startChecked = true;
        if (const std::optional<qint64> to = introSkipTo(seriesSettings(), state.positionMs, state.durationMs))
            command(VideoCommand::Seek, double(*to));
    }
    checkPace();
}

void WatchSession::followSeriesRate(double reportedRate)
{
    const double seriesRate = seriesSettings().rate;
    if (!m_rateSettled) {
        // The page starts at its own speed, and a report may still be on its
        // way from before a command: nothing is learnt from the page until
        // it has played at the series' speed.
        if (sameRate(reportedRate, seriesRate)) {
            m_rateSettled = true;
            m_reportedRate = reportedRate;
        } else {
            command(VideoCommand::Rate, seriesRate);
        }
        return;
    }
    if (sameRate(reportedRate, m_reportedRate))
        return;
    // Changed by the viewer in the site's own controls (or the desktop's):
    // the series keeps it, within its bounds.
    m_reportedRate = reportedRate;
    SeriesSettings series = seriesSettings();
    if (sameRate(keptSeriesRate(reportedRate), series.rate))
        return;
    series.rate = keptSeriesRate(reportedRate);
    keepSeries(series);
}

void WatchSession::checkPace()
{
    m_paceTimer.stop();
    if (m_nowPlaying.code.isEmpty() || m_video.durationMs <= 0)
        return;
    const SeriesSettings series = seriesSettings();
    const qint64 duration = m_video.durationMs;
    const qint64 end = episodeEndMs(series, duration);
    // Reports come every second while the video plays: an older one means it
    // stalls (or the page has gone), and its position is all that is known.
    const bool fresh = m_videoReportedAt.isValid() && m_videoReportedAt.elapsed() <= kFreshReportMs;
    const qint64 now = fresh ? videoPositionNow() : m_video.positionMs;
    if (now < end - kUpNextMs)
        m_upNextCancelled = false; // back before the announcement: a new approach to the end
    if (now < end - kBackFromEndMs)
        m_endReached = false;
    if (outroApplies(series, duration) && now >= series.outroStartMs - kReachedWithinMs && !m_endReached) {
        // The ending counts as the end: watched, and the next one follows.
        m_progress->onEnded(duration, m_nowPlaying.playerAddress);
        return;
    }
    const std::optional<int> next = rowAfterPlaying();
    const bool followsByItself = next && autoNext() && !m_upNextCancelled && !m_endReached
        && !(askStillWatching() && m_unattended >= kUnattendedEpisodes);
    if (followsByItself && inUpNextStretch(series, now, duration))
        showUpNext({UpNext::NextEpisode, *next, m_episodes->title(*next)});
    else if (m_upNext.kind == UpNext::NextEpisode)
        showUpNext({});
    if (m_video.paused || m_video.rate <= 0 || !fresh)
        return;
    // Wakes where the announcement starts, or where the ending does.
    qint64 wake = -1;
    if (now < end - kUpNextMs)
        wake = end - kUpNextMs;
    else if (outroApplies(series, duration) && now < series.outroStartMs)
        wake = series.outroStartMs;
    if (wake >= 0)
        m_paceTimer.start(int(std::min<double>(std::ceil(double(wake - now) / m_video.rate), 24.0 * 3600 * 1000)));
}

void WatchSession::showUpNext(const UpNext& upNext)
{
    if (upNext == m_upNext)
        return;
    m_upNext = upNext;
    Q_EMIT upNextChanged();
}

std::optional<int> WatchSession::rowAfterPlaying() const
{
    if (!m_playingRow)
        return std::nullopt;
    return rowAfterEnd(*m_episodes, *m_playingRow, addressToPlayBy(), m_nowPlaying.code);
}

SeriesSettings WatchSession::seriesSettings() const
{
    if (m_nowPlaying.series.isEmpty())
        return SeriesSettings();
    // As the file holds them: put within bounds before any reaches the video.
    SeriesSettings series = m_history->series(m_nowPlaying.series);
    series.rate = keptSeriesRate(series.rate);
    series.introEndMs = std::max<qint64>(series.introEndMs, -1);
    series.outroStartMs = std::max<qint64>(series.outroStartMs, -1);
    return series;
}

void WatchSession::keepSeries(const SeriesSettings& settings)
{
    m_history->recordSeries(m_nowPlaying.series, settings);
    Q_EMIT seriesChanged();
    checkPace();
}

void WatchSession::userActed()
{
    m_unattended = 0;
    checkPace();
}

void WatchSession::playUpNextNow()
{
    if (m_upNext.kind == UpNext::None)
        return;
    const int row = m_upNext.row;
    m_unattended = 0;
    Q_EMIT rowChosen(row);
    playChosenRow(row);
}

void WatchSession::cancelUpNext()
{
    if (m_upNext.kind == UpNext::NextEpisode)
        m_upNextCancelled = true;
    showUpNext({});
}

void WatchSession::stepSeriesRate(int steps)
{
    setSeriesRate(steppedSeriesRate(seriesSettings().rate, steps));
}

void WatchSession::setSeriesRate(double rate)
{
    if (m_nowPlaying.code.isEmpty())
        return;
    SeriesSettings series = seriesSettings();
    series.rate = steppedSeriesRate(rate, 0);
    m_rateSettled = false;
    keepSeries(series);
    command(VideoCommand::Rate, series.rate);
}

void WatchSession::markIntroEnd()
{
    if (m_nowPlaying.code.isEmpty() || m_video.durationMs <= 0)
        return;
    SeriesSettings series = seriesSettings();
    const qint64 at = videoPositionNow();
    series.introEndMs = at > 0 ? at : -1;
    keepSeries(series);
}

bool WatchSession::canMarkOutroStart() const
{
    return !m_nowPlaying.code.isEmpty() && m_video.durationMs > 0
        && outroStartFits(videoPositionNow(), m_video.durationMs);
}

void WatchSession::markOutroStart()
{
    // A slip of the key early in an episode would end every episode of the
    // series there.
    if (!canMarkOutroStart())
        return;
    SeriesSettings series = seriesSettings();
    series.outroStartMs = videoPositionNow();
    keepSeries(series);
}

void WatchSession::clearIntroOutro()
{
    if (m_nowPlaying.code.isEmpty())
        return;
    SeriesSettings series = seriesSettings();
    series.introEndMs = series.outroStartMs = -1;
    keepSeries(series);
}

qint64 WatchSession::videoPositionNow() const
{
    qint64 position = m_video.positionMs;
    if (!m_video.paused && m_videoReportedAt.isValid())
        position += qRound64(double(m_videoReportedAt.elapsed()) * m_video.rate);
    return m_video.durationMs >= 0 ? std::min(position, m_video.durationMs) : position;
}

bool WatchSession::videoStopped() const
{
    return m_nowPlaying.code.isEmpty() || m_videoStopped;
}

void WatchSession::command(VideoCommand::Kind kind, double value)
{
    if (!m_nowPlaying.code.isEmpty())
        Q_EMIT videoCommanded({kind, value});
}

void WatchSession::playVideo()
{
    command(VideoCommand::Play);
}

void WatchSession::pauseVideo()
{
    command(VideoCommand::Pause);
}

void WatchSession::playOrPauseVideo()
{
    command(m_video.paused ? VideoCommand::Play : VideoCommand::Pause);
}

void WatchSession::stopVideo()
{
    if (m_nowPlaying.code.isEmpty())
        return;
    command(VideoCommand::Pause);
    command(VideoCommand::Seek, 0);
    m_videoStopped = true;
    Q_EMIT nowPlayingChanged();
}

void WatchSession::seekVideoBy(qint64 offsetMs)
{
    if (m_nowPlaying.code.isEmpty())
        return;
    // An offset comes from outside (a D-Bus client): held, not overflowed.
    qint64 to = 0;
    if (qAddOverflow(videoPositionNow(), offsetMs, &to))
        to = offsetMs > 0 ? std::numeric_limits<qint64>::max() : 0;
    if (m_video.durationMs >= 0 && to > m_video.durationMs) {
        stepEpisode(1, m_selectedRow);
        return;
    }
    command(VideoCommand::Seek, double(std::max<qint64>(to, 0)));
}

void WatchSession::setVideoPosition(qint64 positionMs)
{
    if (positionMs < 0 || m_video.durationMs < 0 || positionMs > m_video.durationMs)
        return;
    command(VideoCommand::Seek, double(positionMs));
}

void WatchSession::setVideoRate(double rate)
{
    if (rate == 0) {
        pauseVideo();
        return;
    }
    if (!(rate >= kMinimumRate && rate <= kMaximumRate))
        return;
    command(VideoCommand::Rate, rate);
}

void WatchSession::setVideoVolume(double volume)
{
    if (std::isnan(volume))
        return;
    command(VideoCommand::Volume, std::clamp(volume, 0.0, 1.0));
}

void WatchSession::episodeEnded(const QString& code)
{
    m_episodes->watchedChanged(code);
    // Its ending, then its real end: one end.
    if (std::exchange(m_endReached, true))
        return;
    m_paceTimer.stop();
    if (m_upNext.kind == UpNext::NextEpisode)
        showUpNext({});
    // On the event loop's next turn, not inside the player's report.
    QTimer::singleShot(0, this, [this, code] { playNextAfter(code); });
}

void WatchSession::playNextAfter(const QString& endedCode)
{
    // Within the list it ended in; not at an end the viewer cancelled.
    if (!autoNext() || !m_playingRow || m_upNextCancelled || endedCode != m_nowPlaying.code)
        return;
    const std::optional<int> next = rowAfterEnd(*m_episodes, *m_playingRow, addressToPlayBy(), endedCode);
    if (!next)
        return;
    if (askStillWatching() && m_unattended >= kUnattendedEpisodes) {
        showUpNext({UpNext::StillWatching, *next, m_episodes->title(*next)});
        return;
    }
    Q_EMIT rowChosen(*next);
    playChosenRow(*next);
    ++m_unattended;
}

void WatchSession::setAutoNext(bool on)
{
    m_settings->setAutoNext(on);
    checkPace();
}

void WatchSession::setAskStillWatching(bool on)
{
    m_settings->setAskStillWatching(on);
    checkPace();
}

void WatchSession::setFilter(const QString& text, bool hideWatched)
{
    m_shown->setFilter(text, hideWatched);
}

void WatchSession::markWatched(int row, bool watched)
{
    if (row < 0 || row >= m_episodes->rowCount())
        return;
    // The mark is the row's own code's, as the list draws it.
    const QString code = m_episodes->playCode(row);
    if (watched) {
        const WatchedEpisode* seen = m_history->episode(code);
        m_history->recordFinished(code, seen ? seen->durationMs : 0);
    } else {
        m_history->forgetEpisode(code);
    }
    m_episodes->watchedChanged(code);
}

void WatchSession::clearHistory()
{
    m_history->clear();
    m_episodes->watchedChanged();
    // The series' speed goes with it: the video follows at its next report.
    m_rateSettled = false;
    Q_EMIT seriesChanged();
    Q_EMIT recentAddressesChanged();
}

} // namespace korvani
