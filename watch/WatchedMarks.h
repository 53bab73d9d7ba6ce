#pragma once
// How the episode list shows what was watched: a row played to its end (or
// past its series' ending) is watched, a tick before its title and dimmed;
// a row begun but not finished shows how far it got; the playing row has a
// mark of its own. Tooltips and the text read to screen readers say the same.

#include "history/HistoryRecords.h"

#include <QColor>
#include <QString>

#include <optional>

class QPalette;

namespace korvani {

QColor watchedColour(const QPalette& palette);
// How far a begun episode got, 0..1; none when finished or its length is unknown.
std::optional<double> watchedShare(const WatchedEpisode& episode);
// "上次观看 2026-12-13 20:15，看到 12:05 / 45:00" or "…，已看完".
QString watchedToolTip(const WatchedEpisode& episode);
// What a row says beyond its title, to a tooltip's reader or a screen
// reader: "正在播放", "已看完", "看到 12:05 / 45:00", joined by "，".
QString rowState(const WatchedEpisode* episode, bool playing);

} // namespace korvani
