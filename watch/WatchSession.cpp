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

#include <algorithm>
#include <utility>

namespace korvani {

WatchSession::WatchSession(History& history, const QString& settingsPath, QObject* parent, MonotonicClock clock)
    : QObject(parent),
      m_history(history),
      m_progress(std::make_unique<EpisodeProgress>(&m_history)),
      m_settings(std::make_unique<PlaybackSettings>(settingsPath)),
      m_episodes(new EpisodeListModel(this)),
      m_shown(new EpisodeFilterModel(m_episodes, this)),
      m_load(new EpisodeLoad(this)),
      m_player(std::move(clock)),
      m_pace(m_player)
{
    m_episodes->setHistory(&m_history);

    connect(m_load, &EpisodeLoad::listCleared, this, [this] {
        m_episodes->clear();
        m_playingRow.reset();
        m_selectedRow.reset();
        followPace();
        Q_EMIT nowPlayingChanged();
    });
    connect(m_load, &EpisodeLoad::listed, this, &WatchSession::listRows);
    connect(m_load, &EpisodeLoad::firstRowDue, this, &WatchSession::playFirstRow);
    connect(m_load, &EpisodeLoad::refused, this, &WatchSession::refused);
    connect(m_load, &EpisodeLoad::failed, this, &WatchSession::failed);
    connect(m_progress.get(), &EpisodeProgress::episodeEnded, this, &WatchSession::episodeEnded);

    connect(&m_player, &PlayerState::commanded, this, &WatchSession::videoCommanded);
    connect(&m_player, &PlayerState::stoppedChanged, this, &WatchSession::nowPlayingChanged);
    connect(&m_player, &PlayerState::seekedPastEnd, this, [this] { stepEpisode(1, m_selectedRow); });
    connect(&m_pace, &EpisodePace::upNextChanged, this, &WatchSession::upNextChanged);
    connect(&m_pace, &EpisodePace::seekDue, this,
            [this](qint64 positionMs) { m_player.command(VideoCommand::Seek, double(positionMs)); });
    connect(&m_pace, &EpisodePace::rateDue, this, [this](double rate) { m_player.command(VideoCommand::Rate, rate); });
    // The ending counts as the end: watched, and the next one follows.
    connect(&m_pace, &EpisodePace::endingReached, this,
            [this](qint64 durationMs) { m_progress->onEnded(durationMs, m_nowPlaying.playerAddress); });
    connect(&m_pace, &EpisodePace::rateChosen, this, [this](double rate) {
        SeriesSettings series = seriesSettings();
        series.rate = rate;
        keepSeries(series);
    });
    connect(&m_pace, &EpisodePace::nextDue, this, [this](int row) {
        Q_EMIT rowChosen(row);
        playChosenRow(row);
    });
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
    return m_history.recentAddresses();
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
    if (m_history.recentAddresses().isEmpty())
        return;
    const RecentAddress latest = m_history.recentAddresses().first();
    open(latest.address);
    m_continueCode = latest.lastCode;
}

void WatchSession::setAddressBoxText(const QString& text)
{
    m_boxText = text;
    followPace();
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
    followPace();
    Q_EMIT rowsListed();
    Q_EMIT nowPlayingChanged();
    if (!rows.isEmpty()) {
        m_history.recordAddress(m_load->address(), rows.first().title);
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
    m_player.startEpisode();
    m_pace.startEpisode(seriesSettings());
    followPace();
    m_history.recordAddress(address, title);
    m_history.recordAlbumCode(address, code);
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
    if (m_pace.endReached() && page == m_nowPlaying.playerAddress)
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
    m_player.report(state);
    Q_EMIT nowPlayingChanged();
    if (seeked)
        Q_EMIT videoSeeked(state.positionMs);
    m_pace.videoReported();
}

void WatchSession::followPace()
{
    EpisodePace::Following following{std::nullopt, autoNext(), askStillWatching()};
    if (m_playingRow) {
        if (const std::optional<int> next = rowAfterEnd(*m_episodes, *m_playingRow, addressToPlayBy(), m_nowPlaying.code))
            following.next = EpisodePace::NextRow{*next, m_episodes->title(*next)};
    }
    m_pace.setFollowing(following);
}

SeriesSettings WatchSession::seriesSettings() const
{
    if (m_nowPlaying.series.isEmpty())
        return SeriesSettings();
    // As the file holds them: put within bounds before any reaches the video.
    SeriesSettings series = m_history.series(m_nowPlaying.series);
    series.rate = keptSeriesRate(series.rate);
    series.introEndMs = std::max<qint64>(series.introEndMs, -1);
    series.outroStartMs = std::max<qint64>(series.outroStartMs, -1);
    return series;
}

void WatchSession::keepSeries(const SeriesSettings& settings)
{
    m_history.recordSeries(m_nowPlaying.series, settings);
    Q_EMIT seriesChanged();
    m_pace.setSeries(seriesSettings());
}

void WatchSession::playUpNextNow()
{
    if (upNext().kind == UpNext::None)
        return;
    const int row = upNext().row;
    m_pace.upNextTaken();
    Q_EMIT rowChosen(row);
    playChosenRow(row);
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
    keepSeries(series);
    m_player.command(VideoCommand::Rate, series.rate);
}

void WatchSession::markIntroEnd()
{
    if (m_nowPlaying.code.isEmpty() || video().durationMs <= 0)
        return;
    SeriesSettings series = seriesSettings();
    const qint64 at = videoPositionNow();
    series.introEndMs = at > 0 ? at : -1;
    keepSeries(series);
}

void WatchSession::undoSeriesChange()
{
    // Left to the session's half of this change: it restores the settings it noted.
}

bool WatchSession::canMarkOutroStart() const
{
    return !m_nowPlaying.code.isEmpty() && video().durationMs > 0
        && outroStartFits(videoPositionNow(), video().durationMs);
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

void WatchSession::episodeEnded(const QString& code)
{
    m_episodes->watchedChanged(code);
    // What follows is decided a turn later, by what would follow then.
    if (code == m_nowPlaying.code && m_pace.ended())
        followPace();
}

void WatchSession::setAutoNext(bool on)
{
    m_settings->setAutoNext(on);
    followPace();
}

void WatchSession::setAskStillWatching(bool on)
{
    m_settings->setAskStillWatching(on);
    followPace();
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
        const WatchedEpisode* seen = m_history.episode(code);
        m_history.recordFinished(code, seen ? seen->durationMs : 0);
    } else {
        m_history.forgetEpisode(code);
    }
    m_episodes->watchedChanged(code);
}

void WatchSession::clearHistory()
{
    m_history.clear();
    m_episodes->watchedChanged();
    // The series' speed goes with it: the video follows at its next report.
    m_pace.setSeries(seriesSettings());
    Q_EMIT seriesChanged();
    Q_EMIT recentAddressesChanged();
}

} // namespace korvani
