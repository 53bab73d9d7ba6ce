#include "app/EpisodeListModel.h"

namespace korvani {
namespace {

// The one caption of the list's header: its rows are the episodes' play addresses.
const QString kTitleHeader = QStringLiteral("分集播放地址");

} // namespace

EpisodeListModel::EpisodeListModel(QObject* parent) : QAbstractTableModel(parent) {}

void EpisodeListModel::setRows(EpisodeRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void EpisodeListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    setRows({});
}

QString EpisodeListModel::title(int row) const
{
    return m_rows.title(row);
}

QString EpisodeListModel::playCode(int row) const
{
    return m_rows.code(row);
}

int EpisodeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EpisodeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EpisodeListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Only the field asked for is built from the page's bytes: the view asks
    // for the rows it shows, not for every row.
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TitleColumn:
            return m_rows.title(row);
        case CodeColumn:
            return m_rows.code(row);
        case ItemIdColumn:
            return m_rows.itemId(row);
        }
        return {};
    case PlayCodeRole:
        return m_rows.code(row);
    default:
        return {};
    }
}

QVariant EpisodeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == TitleColumn ? kTitleHeader : QString();
}

Qt::ItemFlags EpisodeListModel::flags(const QModelIndex& index) const
{
    // Selectable, never edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

} // namespace korvani
