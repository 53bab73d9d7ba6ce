#pragma once
// The history file itself: one SQLite connection, used only by the thread that
// opened it.

#include "history/HistoryRecords.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <vector>

class QSqlError;

namespace korvani {

class HistoryDatabase {
public:
    enum class OpenResult { Opened, Recreated, Unavailable };

    static constexpr int kSchemaVersion = 4;
    static constexpr int kEpisodeLimit = 10000;
    static constexpr int kAddressLimit = 20;
    static constexpr int kSeriesLimit = 1000;
    // Characters of an address (longer ones are not kept), and of the title
    // and code kept with it (cut there).
    static constexpr int kAddressLengthLimit = 2048;
    static constexpr int kFollowedLimit = 500;

    HistoryDatabase(QString path, QString connectionName);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Never fails the program: a corrupt file is moved aside and a fresh one
    // made; a locked, unreadable or newer one is left as it is.
    OpenResult open();
    bool isOpen() const { return m_open; }

    // Each read within the bounds the writes keep, whatever the file holds:
    // rows past them stay in the file and are never loaded.
    QHash<QString, WatchedEpisode> episodes();
    QList<RecentAddress> addresses(); // newest first
    QHash<QString, SeriesSettings> series(); // by album address
    QList<FollowedSeries> followed(); // in the order they were followed

    // All of them in one transaction, then the oldest beyond the bounds go.
    bool apply(const std::vector<HistoryChange>& changes);

private:
    enum class Attempt { Ok, Corrupt, Unusable };
    Attempt attempt();
    Attempt classify(const QSqlError& error, const char* what);
    bool migrate(int fromVersion);
    bool moveAside();
    void close();
    QSqlDatabase database() const;

    QString m_path;
    QString m_connection;
    bool m_open = false;
};

} // namespace korvani
