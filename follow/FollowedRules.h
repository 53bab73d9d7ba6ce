#pragma once
// What a followed series' entry says and becomes: its name, what a fetch of
// its page finds new, how far the viewer has got, and where to go on. Rules
// only, over the entry and the history's episodes.

#include "episodes/EpisodeRows.h"
#include "history/HistoryRecords.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace korvani {

// A row's title without its episode number (第12集, EP12, a closing number):
// the series' name when its page has no title of its own.
QString seriesNameFromTitle(const QString& title);

// The codes of `rows`, each once, in the page's order.
QStringList distinctCodes(const EpisodeRows& rows);

// The entry after a fetch of its page listed `codes` (and named the page
// `pageName`, when it did) at `when`. The first fetch after following finds
// nothing new; later ones add the codes no fetch listed before. Returns the
// codes new in this fetch.
QStringList takeFetch(FollowedSeries& entry, const QStringList& codes, const QString& pageName,
                      const QDateTime& when);
void takeFailure(FollowedSeries& entry, const QString& reason);

// New episodes the viewer has not begun.
int unwatchedNew(const FollowedSeries& entry, const QHash<QString, WatchedEpisode>& episodes);

// 看到第N集 / 共M集: N is the place (from 1) of the furthest episode begun or
// watched, 0 when none is.
int furthestWatched(const FollowedSeries& entry, const QHash<QString, WatchedEpisode>& episodes);

// Where the viewer is: the episode begun and not finished that comes first,
// else the first unwatched one, else the last; empty for an empty list.
QString codeToGoOn(const FollowedSeries& entry, const QHash<QString, WatchedEpisode>& episodes);

// For a series joined in the middle: the episodes before `fromCode`, else
// before the first new one, else all but the last.
QStringList codesBefore(const FollowedSeries& entry, const QString& fromCode = {});

} // namespace korvani
