/*
 * Tracks the one episode between start and stop. Reports from the started page update its position
 * in memory, and a repeating timer writes the latest one to the history every five seconds if it
 * is new. A position still waiting is also written when the episode stops or another starts. An
 * ending goes into the history at once, without the timer.
 */
#include "history/EpisodeProgress.h"

#include "history/History.h"

namespace korvani {

EpisodeProgress::EpisodeProgress(History* history, QObject* parent) : QObject(parent), m_history(history)
{
    m_saveTimer.setInterval(kSaveEveryMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &EpisodeProgress::save);
}

EpisodeProgress::~EpisodeProgress()
{
    stop();
}

qint64 EpisodeProgress::resumePositionFor(qint64 positionMs, qint64 durationMs, bool finished)
{
    // In an episode of 1,200,000 ms, 600,000 is continued from, while 10,000 and 1,170,000 both
    // start over. A duration of 0 gives 0 for any position.
    if (finished || positionMs <= kResumeAfterMs || positionMs >= durationMs - kResumeBeforeEndMs)
        return 0;
    return positionMs;
}

qint64 EpisodeProgress::start(const QString& code, const QUrl& page)
{
    // Must come before the fields change, since save writes under the old code.
    stop();
    m_code = code;
    m_page = page;
    m_positionMs = m_durationMs = 0;
    m_reported = false;
    if (const WatchedEpisode* seen = m_history->episode(code))
        return resumePositionFor(seen->positionMs, seen->durationMs, seen->finished);
    // Played counts as seen, even before its first report.
    m_history->recordPosition(code, 0, 0);
    return 0;
}

void EpisodeProgress::stop()
{
    save();
    m_saveTimer.stop();
    m_code.clear();
    m_page.clear();
}

void EpisodeProgress::onProgress(qint64 positionMs, qint64 durationMs, const QUrl& page)
{
    if (m_code.isEmpty() || page != m_page)
        return;
    if (!m_reported) {
        m_reported = true;
        // Where playing really began: after a continue, the saved position.
        qCDebug(lcHistory).noquote() << m_code << "first reported at" << positionMs << "of" << durationMs << "ms";
    }
    m_positionMs = positionMs;
    m_durationMs = durationMs;
    m_unsaved = true;
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

void EpisodeProgress::onEnded(qint64 durationMs, const QUrl& page)
{
    if (m_code.isEmpty() || page != m_page)
        return;
    m_history->recordFinished(m_code, durationMs);
    // A position still waiting would otherwise be saved next and replace the finished entry with
    // an unfinished one.
    m_unsaved = false;
    Q_EMIT episodeEnded(m_code);
}

void EpisodeProgress::save()
{
    if (!m_unsaved || m_code.isEmpty())
        return;
    m_unsaved = false;
    m_history->recordPosition(m_code, m_positionMs, m_durationMs);
    Q_EMIT positionSaved(m_code);
}

} // namespace korvani
