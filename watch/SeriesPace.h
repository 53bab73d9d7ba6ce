#pragma once
// The rules of watching a series at one's own pace: its speed's steps and
// bounds, where its episodes start and count as ended given the opening and
// ending the viewer marked, and when the next episode is announced. Plain
// functions of plain values; the session applies them.

#include "history/HistoryRecords.h"

#include <QString>

#include <optional>

namespace korvani {

// The speeds a series keeps, in steps of kSeriesRateStep.
constexpr double kMinimumSeriesRate = 0.5;
constexpr double kMaximumSeriesRate = 2.0;
constexpr double kSeriesRateStep = 0.25;

// The next episode is announced this long before an episode ends.
constexpr qint64 kUpNextMs = 10'000;
// This many episodes in a row begin by themselves, unattended; the next one
// waits for the viewer.
constexpr int kUnattendedEpisodes = 3;

// `steps` steps of kSeriesRateStep from `rate` (itself first put on a step),
// held to the series' bounds.
double steppedSeriesRate(double rate, int steps);
// A speed set elsewhere (the site's own controls), as the series keeps it:
// held to the bounds; NaN or not above 0: the normal speed.
double keptSeriesRate(double rate);

// Where an episode `durationMs` long counts as ended: the ending's start when
// it lies within the episode, else its real end. -1 while the length is not
// known.
qint64 episodeEndMs(const SeriesSettings& settings, qint64 durationMs);
// Whether an ending may start at `startMs` of an episode this long: within
// its second half (the ending of an episode of another length, or one marked
// by a slip of the key, ends no episode early).
bool outroStartFits(qint64 startMs, qint64 durationMs);
// Whether an opening may end at `endMs` of an episode this long: within its
// first half, as the ending's start lies within its second (an opening
// marked near an episode's end would skip every later episode to its end).
bool introEndFits(qint64 endMs, qint64 durationMs);
// Whether the ending's start ends an episode this long.
bool outroApplies(const SeriesSettings& settings, qint64 durationMs);
// Where an episode now at `positionMs` (its start, or where it resumed) is
// to go so as to skip the opening; none when it stays. The opening is skipped
// only when it ends within the episode's first half and before the episode
// does (its ending included), so a short episode, or an opening marked
// beyond the ending, plays whole.
std::optional<qint64> introSkipTo(const SeriesSettings& settings, qint64 positionMs, qint64 durationMs);
// Whether `positionMs` lies within the announcement before the end.
bool inUpNextStretch(const SeriesSettings& settings, qint64 positionMs, qint64 durationMs);

// "1:30", "1:02:03": a place in an episode as the menu shows it.
QString clockText(qint64 ms);
// "1.5×", "0.75×", "2×".
QString rateText(double rate);

} // namespace korvani
