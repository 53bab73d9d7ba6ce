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
namespace {

const QString kIntroNote = QStringLiteral("片头到 %1 结束");
const QString kIntroClearedNote = QStringLiteral("已清除片头");
const QString kOutroNote = QStringLiteral("片尾从 %1 开始");
const QString kRateNote = QStringLiteral("播放速度 %1");
const QString kMarksClearedNote = QStringLiteral("已清除片头片尾");
const QString kIntroRefusedNote = QStringLiteral("片头只能标在前半集");
const QString kOutroRefusedNote = QStringLiteral("片尾只能标在后半集");
const QString kUndoneNote = QStringLiteral("已撤销");
const QString kNothingListed = QStringLiteral("此页没有找到剧集");
const QString kServerStatus = QStringLiteral("服务器返回 %1");
// Statuses from here on say the server did not give the page asked for.
constexpr int kFirstErrorStatus = 400;

// Why a page listed nothing, as the list says it.
QString nothingListedText(int httpStatus)
{
    if (httpStatus >= kFirstErrorStatus)
        return kNothingListed + QLatin1Char('\n') + kServerStatus.arg(httpStatus);
    return kNothingListed;
}

} // namespace

WatchSession::WatchSession(History& history, const QString& settingsPath, QObject* parent, MonotonicClock clock)
    : QObject(parent),
      m_history(history),
      m_progress(std::make_unique<EpisodeProgress>(&m_history)),
      m_settings(std::make_unique<PlaybackSettings>(settingsPath)),
      m_episodes(new EpisodeListModel(this)),
      m_shown(new EpisodeFilterModel(m_episodes, this)),
      m_load(new EpisodeLoad(this)),
      m_clock(clock),
      m_player(std::move(clock)),
      m_pace(m_player)
{
    m_episodes->setHistory(&m_history);
    m_shown->setOneRowPerEpisode(m_settings->oneRowPerEpisode());

    connect(m_load, &EpisodeLoad::listCleared, this, [this] {
        m_episodes->clear();
        m_listAddress.clear();
        setEmptyListText(QString());
        m_playingRow.reset();
        m_selectedRow.reset();
        followPace();
        Q_EMIT nowPlayingChanged();
    });
    connect(m_load, &EpisodeLoad::listed, this, &WatchSession::listRows);
    connect(m_load, &EpisodeLoad::cancelledByViewer, this, &WatchSession::giveBackList);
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
    // How far the playing episode got shows in its rows as it is saved.
    connect(m_progress.get(), &EpisodeProgress::positionSaved, m_episodes,
            qOverload<const QString&>(&EpisodeListModel::watchedChanged));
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

bool WatchSession::oneRowPerEpisode() const
{
    return m_settings->oneRowPerEpisode();
}

const QList<RecentAddress>& WatchSession::recentAddresses() const
{
    return m_history.recentAddresses();
}

void WatchSession::open(const QString& address)
{
    // A load replacing a running one replaces what that one replaced.
    if (!m_load->isRunning())
        m_beforeLoad = ListShown{m_episodes->rows(), m_listAddress, m_boxText, m_playingRow, m_selectedRow,
                                 m_emptyListText};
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
    openAt(latest.address, latest.lastCode);
}

void WatchSession::openAt(const QString& address, const QString& code)
{
    open(address);
    m_continueCode = code;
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
    m_listAddress = m_load->address();
    setEmptyListText(rows.isEmpty() ? nothingListedText(m_load->httpStatus()) : QString());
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

void WatchSession::giveBackList()
{
    std::optional<ListShown> before = std::exchange(m_beforeLoad, std::nullopt);
    if (!before)
        return;
    m_boxText = before->boxText;
    Q_EMIT addressChanged(before->boxText);
    m_episodes->setRows(std::move(before->rows));
    m_listAddress = before->address;
    setEmptyListText(before->emptyText);
    m_playingRow = before->playingRow;
    m_selectedRow = before->selectedRow;
    followPace();
    // An episode that ended meanwhile, with nothing in the list to follow it.
    if (m_playingRow)
        m_pace.decideEndAgain();
    Q_EMIT rowsListed();
    if (m_selectedRow)
        Q_EMIT rowChosen(*m_selectedRow);
    Q_EMIT nowPlayingChanged();
}

void WatchSession::setEmptyListText(const QString& text)
{
    if (text == m_emptyListText)
        return;
    m_emptyListText = text;
    Q_EMIT emptyListTextChanged(text);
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
    const QString series = m_listAddress.isEmpty() ? address : m_listAddress;
    m_nowPlaying = {code, title, QUrl(player), series};
    m_player.startEpisode();
    m_pace.startEpisode(seriesSettings());
    followPace();
    m_history.recordAddress(address, title);
    m_history.recordAlbumCode(address, code);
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

void WatchSession::changeSeries(const SeriesSettings& settings, const QString& note)
{
    m_undo = SeriesUndo{m_nowPlaying.series, seriesSettings(), m_clock()};
    keepSeries(settings);
    Q_EMIT seriesNote(note, true);
}

void WatchSession::undoSeriesChange()
{
    const std::optional<SeriesUndo> undo = std::exchange(m_undo, std::nullopt);
    if (!undo || m_clock() - undo->changedAt > kSeriesUndoMs)
        return;
    const double rateBefore = seriesSettings().rate;
    m_history.recordSeries(undo->series, undo->before);
    if (undo->series == m_nowPlaying.series) {
        Q_EMIT seriesChanged();
        const SeriesSettings series = seriesSettings();
        m_pace.setSeries(series);
        if (series.rate != rateBefore)
            m_player.command(VideoCommand::Rate, series.rate);
    }
    Q_EMIT seriesNote(kUndoneNote, false);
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
    changeSeries(series, kRateNote.arg(rateText(series.rate)));
    m_player.command(VideoCommand::Rate, series.rate);
}

void WatchSession::markIntroEnd()
{
    if (m_nowPlaying.code.isEmpty() || video().durationMs <= 0)
        return;
    // A slip of the key late in an episode would skip every later episode
    // of the series to its end.
    const qint64 at = videoPositionNow();
    if (!introEndFits(at, video().durationMs)) {
        Q_EMIT seriesNote(kIntroRefusedNote, false);
        return;
    }
    SeriesSettings series = seriesSettings();
    series.introEndMs = at > 0 ? at : -1;
    changeSeries(series, at > 0 ? kIntroNote.arg(clockText(at)) : kIntroClearedNote);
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
    if (m_nowPlaying.code.isEmpty() || video().durationMs <= 0)
        return;
    if (!canMarkOutroStart()) {
        Q_EMIT seriesNote(kOutroRefusedNote, false);
        return;
    }
    SeriesSettings series = seriesSettings();
    series.outroStartMs = videoPositionNow();
    changeSeries(series, kOutroNote.arg(clockText(series.outroStartMs)));
}

void WatchSession::clearIntroOutro()
{
    if (m_nowPlaying.code.isEmpty())
        return;
    SeriesSettings series = seriesSettings();
    series.introEndMs = series.outroStartMs = -1;
    changeSeries(series, kMarksClearedNote);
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

void WatchSession::setOneRowPerEpisode(bool on)
{
    m_settings->setOneRowPerEpisode(on);
    m_shown->setOneRowPerEpisode(on);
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
    m_undo.reset(); // nothing of the series is left to restore
    m_episodes->watchedChanged();
    // The series' speed goes with it: the video follows at its next report.
    m_pace.setSeries(seriesSettings());
    Q_EMIT seriesChanged();
    Q_EMIT recentAddressesChanged();
}

} // namespace korvani
