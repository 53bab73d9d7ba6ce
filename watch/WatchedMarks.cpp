/*
 * Turns a watched-episode record into a row's dim colour, progress share and texts, testing
 * finished before the length so that a finished episode shows no position.
 */
#include "watch/WatchedMarks.h"

#include "watch/SeriesPace.h"

#include <QPalette>
#include <QStringList>

#include <algorithm>

namespace korvani {
namespace {

const QString kPlaying = QStringLiteral("正在播放");
const QString kFinished = QStringLiteral("已看完");
const QString kComma = QStringLiteral("，");

QString howFar(const WatchedEpisode& episode)
{
    return QStringLiteral("看到 %1 / %2").arg(clockText(episode.positionMs), clockText(episode.durationMs));
}

} // namespace

QColor watchedColour(const QPalette& palette)
{
    return palette.color(QPalette::Disabled, QPalette::Text);
}

std::optional<double> watchedShare(const WatchedEpisode& episode)
{
    if (episode.finished || episode.durationMs <= 0)
        return std::nullopt;
    // 12:05 of 45:00 is 725000 / 2700000, about 0.27; the clamp keeps a position past the stored
    // length at 1.0.
    return std::clamp(double(episode.positionMs) / double(episode.durationMs), 0.0, 1.0);
}

QString watchedToolTip(const WatchedEpisode& episode)
{
    const QString when =
        QStringLiteral("上次观看 ") + episode.lastWatched.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    if (episode.finished)
        return when + kComma + kFinished;
    if (episode.durationMs <= 0)
        return when;
    return when + kComma + howFar(episode);
}

QString rowState(const WatchedEpisode* episode, bool playing)
{
    QStringList parts;
    if (playing)
        parts << kPlaying;
    // A null episode adds nothing, so a row without a record that is not playing yields an empty
    // string; a finished one being played again reads 正在播放，已看完.
    if (episode && episode->finished)
        parts << kFinished;
    else if (episode && episode->durationMs > 0)
        parts << howFar(*episode);
    return parts.join(kComma);
}

} // namespace korvani
