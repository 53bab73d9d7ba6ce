/*
 * Presents the album's rows through a filter, keeping a sorted list of the album row numbers that
 * are shown. A changed setting or a reset of the source model rebuilds that list, while a plain
 * data change is only translated to shown positions and leaves the choice of rows alone. With no
 * filter set, the list is bypassed and shown and album row numbers are equal, so the mapping code
 * asks whether a filter is active before it reads the list.
 */
#include "watch/EpisodeFilterModel.h"

#include "history/History.h"
#include "watch/EpisodeListModel.h"

#include <algorithm>

namespace korvani {

EpisodeFilterModel::EpisodeFilterModel(EpisodeListModel* episodes, QObject* parent)
    : QAbstractProxyModel(parent), m_episodes(episodes)
{
    QAbstractProxyModel::setSourceModel(episodes);
    // New rows are chosen by the filter as it stands.
    connect(episodes, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // The source already holds its new rows here, so the list is rebuilt between the relayed begin
    // and end of the reset; views that read the model once the reset ends must not meet row
    // numbers of the old album.
    connect(episodes, &QAbstractItemModel::modelReset, this, [this] {
        m_rows = rowsFor({m_text, m_hideWatched, m_oneRowPerEpisode});
        endResetModel();
    });
    connect(episodes, &QAbstractItemModel::dataChanged, this, &EpisodeFilterModel::sourceChanged);
}

void EpisodeFilterModel::setFilter(const QString& text, bool hideWatched)
{
    // Setting the same filter again does not recompute, so rows finished in the meantime stay
    // listed.
    if (text == m_text && hideWatched == m_hideWatched)
        return;
    choose({text, hideWatched, m_oneRowPerEpisode});
}

void EpisodeFilterModel::setOneRowPerEpisode(bool on)
{
    if (on == m_oneRowPerEpisode)
        return;
    choose({m_text, m_hideWatched, on});
}

void EpisodeFilterModel::choose(const Choice& choice)
{
    // Worked out before any member changes, because the comparison below needs the old list and
    // the old filtering state.
    QList<int> rows = rowsFor(choice);
    const bool filtering = choice.filters();
    // The same rows shown as before (a first character that every title
    // holds, say): no reset, which would make the view lay out every row again.
    const int albumRows = m_episodes->rowCount();
    // When filtering starts or stops, one side has no list to compare. A list holds ascending
    // album rows without repeats, so being as long as the album means it shows every row: 40
    // matches in an album of 40 look the same as no filter.
    const bool sameRows = filtering == isFiltering() ? m_rows == rows
                          : filtering                 ? rows.size() == albumRows
                                                      : m_rows.size() == albumRows;
    if (!sameRows)
        beginResetModel();
    m_text = choice.text;
    m_hideWatched = choice.hideWatched;
    m_oneRowPerEpisode = choice.oneRowPerEpisode;
    // Stored even without a reset, since the mapping reads this list as soon as a filter is on.
    m_rows = std::move(rows);
    if (!sameRows)
        endResetModel();
}

QList<int> EpisodeFilterModel::rowsFor(const Choice& choice) const
{
    QList<int> shown;
    // An empty result here means that the list is unused, not that nothing is shown.
    if (!choice.filters())
        return shown;
    const EpisodeRows& rows = m_episodes->rows();
    const QList<qsizetype> matching = rows.rowsWithTitleContaining(choice.text.toUtf8());
    QList<qsizetype> watched;
    if (choice.hideWatched) {
        // Without a history nothing counts as watched, so no row is hidden.
        if (const History* history = m_episodes->history()) {
            QList<QByteArray> codes;
            codes.reserve(history->episodes().size());
            // Only those played to their end: a begun one stays to be finished.
            for (auto it = history->episodes().cbegin(); it != history->episodes().cend(); ++it) {
                if (it->finished)
                    codes.append(it.key().toUtf8());
            }
            watched = rows.rowsWithCodeIn(codes);
        }
    }
    // Both ascending: one pass leaves out the watched ones.
    shown.reserve(matching.size());
    auto hidden = watched.cbegin();
    for (const qsizetype row : matching) {
        // With matches 2, 5, 7 and watched rows 3, 5: 2 is kept, 5 is met and dropped, and 7 is
        // kept once the watched rows run out.
        while (hidden != watched.cend() && *hidden < row)
            ++hidden;
        // A repeat is judged against the whole album, so it stays out even when the row it repeats
        // does not match the text.
        if ((hidden == watched.cend() || *hidden != row) && (!choice.oneRowPerEpisode || rows.episodeRow(row) == row))
            shown.append(static_cast<int>(row));
    }
    return shown;
}

void EpisodeFilterModel::sourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles)
{
    if (!isFiltering()) {
        Q_EMIT dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
        return;
    }
    // The shown rows within the changed range are one run of m_rows.
    const auto first = std::lower_bound(m_rows.cbegin(), m_rows.cend(), topLeft.row());
    // With rows 2, 5, 9 shown and album rows 3 to 9 changed, the run covers shown rows 1 to 2.
    const auto last = std::upper_bound(first, m_rows.cend(), bottomRight.row());
    if (first == last)
        return;
    const int top = static_cast<int>(first - m_rows.cbegin());
    const int bottom = static_cast<int>(last - m_rows.cbegin()) - 1;
    Q_EMIT dataChanged(index(top, topLeft.column()), index(bottom, bottomRight.column()), roles);
}

int EpisodeFilterModel::albumRow(int shownRow) const
{
    return isFiltering() ? m_rows.value(shownRow, -1) : shownRow;
}

std::optional<int> EpisodeFilterModel::shownRow(int albumRow) const
{
    // Checked first because without a filter the number is handed back as it is.
    if (albumRow < 0 || albumRow >= m_episodes->rowCount())
        return std::nullopt;
    if (!isFiltering())
        return albumRow;
    // The binary search relies on the list being ascending.
    const auto found = std::lower_bound(m_rows.cbegin(), m_rows.cend(), albumRow);
    if (found == m_rows.cend() || *found != albumRow)
        return std::nullopt;
    return static_cast<int>(found - m_rows.cbegin());
}

QModelIndex EpisodeFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return {};
    return m_episodes->index(albumRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex EpisodeFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const std::optional<int> row = shownRow(sourceIndex.row());
    return row ? index(*row, sourceIndex.column()) : QModelIndex();
}

QModelIndex EpisodeFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    // Row and column are enough to identify an item, as the album row is looked up when needed.
    return createIndex(row, column);
}

QModelIndex EpisodeFilterModel::parent(const QModelIndex&) const
{
    return {};
}

int EpisodeFilterModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    if (parent.isValid())
        return 0;
    return isFiltering() ? static_cast<int>(m_rows.size()) : m_episodes->rowCount();
}

int EpisodeFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_episodes->columnCount();
}

bool EpisodeFilterModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

} // namespace korvani
