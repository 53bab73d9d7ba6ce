/*
 * Picks rows of the episode list: the one to play after an end, the one a step away, and the one
 * now playing. All three only compute a row and change nothing.
 */
#include "app/SeriesRows.h"

#include "app/EpisodeListModel.h"
#include "episodes/PlayerAddress.h"

namespace korvani {

std::optional<int> rowAfterEnd(const EpisodeListModel& rows, int playingRow, const QString& address,
                               const QString& endedCode)
{
    const int next = playingRow + 1;
    if (next >= rows.rowCount())
        return std::nullopt;
    QString nextCode;
    switch (playSourceFor(address)) {
    case PlaySource::FromAddress:
        nextCode = codeFromAddress(address);
        break;
    case PlaySource::FromRow:
        nextCode = rows.playCode(next);
        break;
    case PlaySource::Nothing:
        return std::nullopt;
    }
    // The same code again would replay the episode that just ended, so the series stops here.
    if (nextCode == endedCode)
        return std::nullopt;
    return next;
}

std::optional<int> rowStepped(const EpisodeListModel& rows, std::optional<int> from, int step)
{
    // Without a starting row the step is ignored and row 0 is taken. From row 0, a step of -1
    // gives nothing.
    const int to = from ? *from + step : 0;
    if (to < 0 || to >= rows.rowCount())
        return std::nullopt;
    return to;
}

int rowPlaying(const EpisodeListModel& rows, const QString& address, const QString& code)
{
    if (code.isEmpty() || playSourceFor(address) != PlaySource::FromRow)
        return 0;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.playCode(row) == code)
            return row;
    }
    // Row 0 also stands for "not found"; among equal codes the first row wins.
    return 0;
}

} // namespace korvani
