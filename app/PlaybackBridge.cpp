#include "app/PlaybackBridge.h"

#include <cmath>

namespace korvani {
namespace {

// A report's seconds in milliseconds; -1 for what no video reports.
qint64 toMs(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds < 1e9 ? qRound64(seconds * 1000) : -1;
}

} // namespace

void PlaybackBridge::progress(double positionSeconds, double durationSeconds, const QString& page)
{
    const qint64 position = toMs(positionSeconds);
    const qint64 duration = toMs(durationSeconds);
    if (position >= 0 && duration >= 0)
        Q_EMIT progressed(position, duration, QUrl(page));
}

void PlaybackBridge::ended(double durationSeconds, const QString& page)
{
    const qint64 duration = toMs(durationSeconds);
    if (duration >= 0)
        Q_EMIT endedAt(duration, QUrl(page));
}

} // namespace korvani
