/*
 * Picks rows by the kind of address they are played by. codeForRow settles a row's code, and
 * rowAfterEnd compares that with the code that ended; the functions keep no state.
 */
#include "watch/SeriesRows.h"

#include "episodes/PlayerAddress.h"
#include "watch/EpisodeListModel.h"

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

std::optional<int> rowAfterEnd(const EpisodeListModel& rows, int playingRow, const QString& address,
                               const QString& endedCode)
{
    const int next = playingRow + 1;
    if (next >= rows.rowCount())
        return std::nullopt;
    // Nothing is tested separately because its null code would differ from endedCode and let a row
    // follow. A next row repeating the ended code also stops here.
    if (playSourceFor(address) == PlaySource::Nothing || codeForRow(rows, next, address) == endedCode)
        return std::nullopt;
    return next;
}

std::optional<int> rowStepped(const EpisodeListModel& rows, std::optional<int> from, int step)
{
    // Without a starting row the step is ignored, whatever its size.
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
        // With duplicate codes the first row wins.
        if (rows.playCode(row) == code)
            return row;
    }
    return 0;
}

} // namespace korvani
