#pragma once
// Which code a row plays, and which row plays next in a series: after an
// episode's end, a step forward or back, and 继续观看's remembered episode.
// Rules only: the session plays the row these name.
//
// A series is its episodes: the distinct codes of the list, in the order
// each first appears (an album lists its items twice, by the title scan and
// again by the kw scan). A row repeating an earlier row's code is that
// episode; the steps go from episode to episode, each to its first row,
// whichever of its rows plays.

#include <QString>

#include <optional>

namespace korvani {

class EpisodeListModel;

// The code `row` plays when the address it is played by is `address`: a
// single-programme address carries its own code for every row, a series or
// playlist address plays the row's; null when the address plays nothing.
QString codeForRow(const EpisodeListModel& rows, int row, const QString& address);

// The first row of the episode after `playingRow`'s, when there is one and
// it plays another code than the one that ended: by `address`'s rule, a
// single-programme list plays the address's own code on every row, so
// nothing follows there.
std::optional<int> rowAfterEnd(const EpisodeListModel& rows, int playingRow, const QString& address,
                               const QString& endedCode);

// The first row of the episode `step` episodes from `from`'s (the selected
// or the playing row; row 0 when neither), when the series has it.
std::optional<int> rowStepped(const EpisodeListModel& rows, std::optional<int> from, int step);

// The row that plays `code` by `address`'s rule; row 0 when none does (the
// album has changed) or the address plays its own code.
int rowPlaying(const EpisodeListModel& rows, const QString& address, const QString& code);

} // namespace korvani
