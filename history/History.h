#pragma once
// What was watched, where it stopped, and which addresses were loaded: read
// from memory on the window's thread, written to the history file by a thread
// of its own in batches.

#include "history/HistoryDatabase.h"
#include "history/HistoryRecords.h"
#include "history/HistoryWriter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QThread>

#include <future>

namespace korvani {

class History : public QObject {
    Q_OBJECT
public:
    // $XDG_DATA_HOME/Korvani/history.sqlite
    static QString defaultPath();

    // Opens (or makes) the file on the history's own thread and returns at
    // once; the first use waits until it is read. Never fails: without a
    // usable file the history is simply off for this run.
    explicit History(const QString& path, QObject* parent = nullptr);
    ~History() override; // writes what is still pending

    HistoryDatabase::OpenResult openResult() const { finishOpening(); return m_openResult; }
    bool available() const { finishOpening(); return m_writer != nullptr; }

    const WatchedEpisode* episode(const QString& code) const;
    const QHash<QString, WatchedEpisode>& episodes() const { finishOpening(); return m_episodes; } // by code
    const QHash<QString, SeriesSettings>& allSeries() const { finishOpening(); return m_series; } // by album address
    const QList<RecentAddress>& recentAddresses() const { finishOpening(); return m_addresses; } // newest first
    const RecentAddress* recentAddress(const QString& address) const;
    // How the series at `albumAddress` is watched; the defaults when not set.
    SeriesSettings series(const QString& albumAddress) const;
    // The followed series, in the order they were followed.
    const QList<FollowedSeries>& followed() const { finishOpening(); return m_followed; }
    const FollowedSeries* followedSeries(const QString& albumAddress) const;

    // Each returns the change's sequence number (0 without history); written()
    // reports when it is in the file.
    quint64 recordPosition(const QString& code, qint64 positionMs, qint64 durationMs);
    quint64 recordFinished(const QString& code, qint64 durationMs);
    // The episode was never watched: its mark and its saved position go.
    quint64 forgetEpisode(const QString& code);
    // An address longer than HistoryDatabase::kAddressLengthLimit is not
    // kept; its title and code are cut there.
    quint64 recordAddress(const QString& address, const QString& title);
    quint64 recordAlbumCode(const QString& address, const QString& code);
    quint64 recordSeries(const QString& albumAddress, const SeriesSettings& settings);
    // As recorded elsewhere (an imported file): the time given is kept.
    quint64 recordEpisodeAsOf(const QString& code, const WatchedEpisode& episode);
    quint64 recordSeriesAsOf(const QString& albumAddress, const SeriesSettings& settings);
    // Keeps the followed series: only what was watched goes.
    quint64 clear();
    // A new entry, or the new state of one followed already (by its address).
    // A new one beyond kFollowedLimit is refused (followedSeries() tells).
    quint64 follow(const FollowedSeries& entry);
    quint64 unfollow(const QString& albumAddress);

    // Blocks until every change recorded so far is in the file.
    void flush();

Q_SIGNALS:
    void written(quint64 throughBatch);

private:
    // Takes in what the history's thread read, waiting for it if need be.
    void finishOpening() const;
    quint64 send(HistoryChange change);
    static void logChange(const HistoryChange& change, quint64 sequence);
    static bool keepsAddress(const QString& address);
    QDateTime stamp();
    void trimEpisodes();
    void trimSeries();
    RecentAddress& addressEntry(const QString& address, const QDateTime& when);

    QThread m_thread;
    // Until the first use: the writer reading the file, and what it read.
    HistoryWriter* m_opening = nullptr;
    std::future<HistoryWriter::Snapshot> m_snapshot;
    HistoryWriter* m_writer = nullptr;
    HistoryDatabase::OpenResult m_openResult = HistoryDatabase::OpenResult::Unavailable;
    QHash<QString, WatchedEpisode> m_episodes;
    QList<RecentAddress> m_addresses;
    QHash<QString, SeriesSettings> m_series;
    QList<FollowedSeries> m_followed;
    quint64 m_sequence = 0;
    qint64 m_lastStampMs = 0;
};

} // namespace korvani
