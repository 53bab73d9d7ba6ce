#include "watch/SeriesRows.h"

#include "episodes/PlayerAddress.h"
#include "watch/EpisodeListModel.h"

#include <algorithm>

namespace korvani {

QString codeForRow(const EpisodeListModel& rows, int row, const QString& address)
{
    switch (playSourceFor(address)) {
    case PlaySource::FromAddress:
        return codeFromAddress(address);
    case PlaySource::FromRow:
        return rows.playCode(row);
    case PlaySource::Nothing:
        break;
    }
    return {};
}

namespace {

std::optional<int> episodeStepped(const EpisodeListModel& rows, int row, int step)
{
    if (row < 0 || row >= rows.rowCount())
        return std::nullopt;
    const QList<qint32>& episodes = rows.rows().episodeRows();
    const auto episode = std::lower_bound(episodes.cbegin(), episodes.cend(), rows.rows().episodeRow(row));
    const qsizetype to = (episode - episodes.cbegin()) + step;
    if (to < 0 || to >= episodes.size())
        return std::nullopt;
    return episodes.at(to);
}

} // namespace

std::optional<int> rowAfterEnd(const EpisodeListModel& rows, int playingRow, const QString& address,
                               const QString& endedCode)
{
    const std::optional<int> next = episodeStepped(rows, playingRow, 1);
    if (!next || playSourceFor(address) == PlaySource::Nothing || codeForRow(rows, *next, address) == endedCode)
        return std::nullopt;
    return next;
}

std::optional<int> rowStepped(const EpisodeListModel& rows, std::optional<int> from, int step)
{
    if (!from)
        return rows.isEmpty() ? std::nullopt : std::optional<int>(0);
    return episodeStepped(rows, *from, step);
}

int rowPlaying(const EpisodeListModel& rows, const QString& address, const QString& code)
{
    if (code.isEmpty() || playSourceFor(address) != PlaySource::FromRow)
        return 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        // With duplicate codes the first row wins.
        if (rows.playCode(row) == code)
            return row;
    }
    return 0;
}

} // namespace korvani
