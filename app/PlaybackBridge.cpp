/*
 * Carries reports from the page's script to the program as signals, and commands the other way.
 * Seconds become milliseconds on the way in, and a report with unusable numbers is dropped without
 * a signal. The page address is passed on unchecked.
 */
#include "app/PlaybackBridge.h"

#include <cmath>

namespace korvani {
namespace {

// A report's seconds in milliseconds; -1 for what no video reports.
qint64 toMs(double seconds)
{
    // The upper bound keeps the product well inside qint64, and 12.3456 seconds become 12346.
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

void PlaybackBridge::state(double positionSeconds, double durationSeconds, bool paused, double rate, double volume,
                           bool muted, bool seeked, const QString& page)
{
    // A NaN volume fails both comparisons below, so the negated range test rejects it too.
    const qint64 position = toMs(positionSeconds);
    // The page may have set these to anything its video element takes.
    if (position < 0 || !std::isfinite(rate) || rate < 0 || rate > 16 || !(volume >= 0 && volume <= 1))
        return;
    // Zero and unusable durations both become -1 and do not drop the report, unlike in progress().
    const qint64 duration = toMs(durationSeconds);
    Q_EMIT stateReported({position, duration > 0 ? duration : -1, paused, rate, volume, muted}, seeked, QUrl(page));
}

void PlaybackBridge::send(const VideoCommand& command)
{
    switch (command.kind) {
    case VideoCommand::Play:
        Q_EMIT commanded(QStringLiteral("play"), 0);
        break;
    case VideoCommand::Pause:
        Q_EMIT commanded(QStringLiteral("pause"), 0);
        break;
    case VideoCommand::Seek:
        // Seek values are held in milliseconds and the script takes seconds: 90000 is sent as 90.
        Q_EMIT commanded(QStringLiteral("seek"), command.value / 1000);
        break;
    case VideoCommand::Rate:
        Q_EMIT commanded(QStringLiteral("rate"), command.value);
        break;
    case VideoCommand::Volume:
        Q_EMIT commanded(QStringLiteral("volume"), command.value);
        break;
    case VideoCommand::Mute:
        // Any value but zero mutes, and the script gets exactly 1 or 0.
        Q_EMIT commanded(QStringLiteral("mute"), command.value != 0 ? 1 : 0);
        break;
    }
}

} // namespace korvani
