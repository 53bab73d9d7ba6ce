#pragma once
// Lives on the history's own thread: opens the file there and writes the
// changes it is handed in batches, so the window's thread never waits for the
// disk.

#include "history/HistoryDatabase.h"

#include <QObject>

#include <memory>
#include <vector>

class QTimer;

namespace korvani {

class HistoryWriter : public QObject {
    Q_OBJECT
public:
    // Long enough to gather a burst of changes into one transaction, short
    // enough that little is lost if the program is killed.
    static constexpr int kBatchIntervalMs = 200;

    struct Snapshot {
        HistoryDatabase::OpenResult result = HistoryDatabase::OpenResult::Unavailable;
        QHash<QString, WatchedEpisode> episodes;
        QList<RecentAddress> addresses;
        QHash<QString, SeriesSettings> series;
        QList<FollowedSeries> followed;
    };

    explicit HistoryWriter(QString path);
    ~HistoryWriter() override;

    // These run on the writer's thread.
    Snapshot open();
    void add(HistoryChange change, quint64 sequence);
    void commit();
    void close();

Q_SIGNALS:
    // Every change up to this sequence number is in the file.
    void written(quint64 throughBatch);

private:
    QString m_path;
    std::unique_ptr<HistoryDatabase> m_database;
    QTimer* m_timer = nullptr;
    std::vector<HistoryChange> m_pending;
    quint64 m_lastSequence = 0;
};

} // namespace korvani
