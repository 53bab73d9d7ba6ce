#include "watch/WatchSession.h"

#include "episodes/PlayerAddress.h"
#include "history/EpisodeProgress.h"
#include "history/History.h"
#include "watch/EpisodeFilterModel.h"
#include "watch/EpisodeListModel.h"
#include "watch/EpisodeLoad.h"
#include "watch/PlaybackSettings.h"
#include "watch/SeriesRows.h"

#include <QTimer>

#include <utility>

namespace korvani {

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
    });
    connect(m_load, &EpisodeLoad::listed, this, &WatchSession::listRows);
    connect(m_load, &EpisodeLoad::firstRowDue, this, &WatchSession::playFirstRow);
    connect(m_load, &EpisodeLoad::refused, this, &WatchSession::refused);
    connect(m_load, &EpisodeLoad::failed, this, &WatchSession::failed);
    connect(m_progress.get(), &EpisodeProgress::episodeEnded, this, &WatchSession::episodeEnded);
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
    Q_EMIT rowsListed();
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
    m_history->recordAddress(address, title);
    m_history->recordAlbumCode(address, code);
    m_episodes->watchedChanged(code);
    Q_EMIT recentAddressesChanged();
    Q_EMIT titleChanged(title);
}

void WatchSession::stepEpisode(int step, std::optional<int> from)
{
    const std::optional<int> to = rowStepped(*m_episodes, from ? from : m_playingRow, step);
    if (!to)
        return;
    Q_EMIT rowChosen(*to);
    playChosenRow(*to);
}

void WatchSession::playerProgressed(qint64 positionMs, qint64 durationMs, const QUrl& page)
{
    m_progress->onProgress(positionMs, durationMs, page);
}

void WatchSession::playerEnded(qint64 durationMs, const QUrl& page)
{
    m_progress->onEnded(durationMs, page);
}

void WatchSession::episodeEnded(const QString& code)
{
    m_episodes->watchedChanged(code);
    // On the event loop's next turn, not inside the player's report.
    QTimer::singleShot(0, this, [this, code] { playNextAfter(code); });
}

void WatchSession::playNextAfter(const QString& endedCode)
{
    // Within the list it ended in.
    if (!autoNext() || !m_playingRow)
        return;
    const std::optional<int> next = rowAfterEnd(*m_episodes, *m_playingRow, addressToPlayBy(), endedCode);
    if (!next)
        return;
    Q_EMIT rowChosen(*next);
    playChosenRow(*next);
}

void WatchSession::setAutoNext(bool on)
{
    m_settings->setAutoNext(on);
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
    Q_EMIT recentAddressesChanged();
}

} // namespace korvani
