#pragma once
// The episode list's rows as a model over one vector: the title is the only
// column shown; the play code and the item id ride along in two hidden
// columns, as the list has always carried them. Rows go in and out whole,
// one reset each, so a page of 100,000 rows costs the view no per-row work.
// What a row shows beyond its three fields (playing now, watched, how far)
// belongs here too, as a role per row; every row of the playing episode's
// code is marked playing.

#include "episodes/EpisodeScan.h"

#include <QAbstractTableModel>

namespace korvani {

class History;
struct WatchedEpisode;

class EpisodeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TitleColumn, CodeColumn, ItemIdColumn, ColumnCount };
    enum Role {
        PlayCodeRole = Qt::UserRole + 1, // the row's play code, from any column
        WatchedRole,                     // played to its end, or past its series' ending
        SeenRole,                        // played at all: the history holds it
        ProgressRole,                    // begun, not finished: how far, 0..1 (none without a length)
        NowPlayingRole,                  // the row's episode is the one playing
    };

    explicit EpisodeListModel(QObject* parent = nullptr);

    // Replaces every row in one step.
    void setRows(EpisodeRows rows);
    void clear();
    const EpisodeRows& rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // Where the watched marks come from; the history outlives the model.
    void setHistory(const History* history);
    const History* history() const { return m_history; }
    // The history changed: the marks are drawn again (one signal, whatever
    // the number of rows).
    void watchedChanged();
    // One episode's history changed: only the rows that play it are drawn
    // again (a view works through every row of a changed range), row by row
    // up to this many rows, beyond it as one layout change.
    static constexpr int kMarksReportedByRow = 256;
    void watchedChanged(const QString& playCode);

    // The episode the player plays (empty: none): its rows are marked.
    void setPlayingCode(const QString& playCode);
    const QString& playingCode() const { return m_playingCode; }

    QString title(int row) const;
    QString playCode(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const WatchedEpisode* watched(const QString& playCode) const;
    void marksChanged(int first, int last);
    // Debug log: which rows came up marked.
    void logWatchedRows() const;

    EpisodeRows m_rows;
    const History* m_history = nullptr;
    QString m_playingCode;
};

} // namespace korvani
