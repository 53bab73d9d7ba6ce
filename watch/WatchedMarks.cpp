/*
 * Takes the dimmed colour from the palette's disabled text, and builds the tooltip from the local
 * time of the last viewing plus, where known, how far it got.
 */
#include "watch/WatchedMarks.h"

#include <QPalette>

namespace korvani {
namespace {

QString clock(qint64 ms)
{
    const qint64 s = ms / 1000;
    // Fractions of a second are dropped. 725000 ms gives "12:05"; 3725000 ms gives "1:02:05", the
    // minutes wrapping at 60.
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 3600 ? QStringLiteral("%1:%2").arg(s / 3600).arg(minutesAndSeconds) : minutesAndSeconds;
}

} // namespace

QColor watchedColour(const QPalette& palette)
{
    return palette.color(QPalette::Disabled, QPalette::Text);
}

QString watchedToolTip(const WatchedEpisode& episode)
{
    const QString when =
        QStringLiteral("上次观看 ") + episode.lastWatched.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (episode.finished)
        return when + QStringLiteral(",已看完");
    if (episode.durationMs <= 0)
        return when;
    return when + QStringLiteral(",看到 ") + clock(episode.positionMs) + QStringLiteral(" / ") + clock(episode.durationMs);
}

} // namespace korvani
