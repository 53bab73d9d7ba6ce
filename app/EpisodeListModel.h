#pragma once
// The episode list's rows as a model over one vector: the title is the only
// column shown; the play code and the item id ride along in two hidden
// columns, as the list has always carried them. Rows go in and out whole,
// one reset each, so a page of 100,000 rows costs the view no per-row work.
// What a row shows beyond its three fields (the one playing, watched or
// not) belongs here too, as a role per row.

#include "episodes/EpisodeScan.h"

#include <QAbstractTableModel>

namespace korvani {

class EpisodeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, CodeColumn, ItemIdColumn, ColumnCount };
    enum Role {
        PlayCodeRole = Qt::UserRole + 1, // the row's play code, from any column
    };

    explicit EpisodeListModel(QObject* parent = nullptr);

    // Replaces every row in one step.
    void setRows(EpisodeRows rows);
    void clear();
    const EpisodeRows& rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }

    QString title(int row) const;
    QString playCode(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    EpisodeRows m_rows;
};

} // namespace korvani
