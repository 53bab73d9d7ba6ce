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
    return m_rows.at(row).title;
}

QString EpisodeListModel::playCode(int row) const
{
    return m_rows.at(row).code;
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
    const EpisodeRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TitleColumn:
            return row.title;
        case CodeColumn:
            return row.code;
        case ItemIdColumn:
            return row.itemId;
        }
        return {};
    case PlayCodeRole:
        return row.code;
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
