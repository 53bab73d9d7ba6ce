#pragma once
// How the episode list shows a row whose episode was played before: a tick
// before its title, a dimmed colour, and a tooltip with when and how far.

#include "history/HistoryRecords.h"

#include <QColor>
#include <QString>

class QPalette;

namespace korvani {

QColor watchedColour(const QPalette& palette);
// "上次观看 2026-12-13 20:15,看到 12:05 / 45:00" or "…,已看完".
QString watchedToolTip(const WatchedEpisode& episode);

} // namespace korvani
