#pragma once
// What the history holds, as the window reads it and the writer stores it.

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcHistory)

// One episode, keyed by the code it played.
struct WatchedEpisode {
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QDateTime lastWatched; // UTC
    bool finished = false;
};

// One loaded address, with the title it is offered under and the code last
// played from its list.
struct RecentAddress {
    QString address;
    QString title;
    QString lastCode;
    QDateTime lastUsed; // UTC
};

// How one series (an album, by its address) is watched: its speed, and where
// its opening ends and its ending begins (-1: not set).
struct SeriesSettings {
    static constexpr double kNormalRate = 1.0;
    double rate = kNormalRate;
    qint64 introEndMs = -1;
    qint64 outroStartMs = -1;
    QDateTime lastUsed; // UTC

    // As the viewer set them, whenever that was.
    bool sameAs(const SeriesSettings& other) const
    {
        return rate == other.rate && introEndMs == other.introEndMs && outroStartMs == other.outroStartMs;
    }
    bool isDefault() const { return sameAs(SeriesSettings()); }
};

// One followed series (an album, by its address): its name, the codes its
// page listed when last fetched, those of them that were new then, and how
// the last check went.
struct FollowedSeries {
    QString address;
    QString name;
    QStringList codes;    // in the page's order
    QStringList newCodes; // listed by a check that the fetch before did not list
    QDateTime followedAt; // UTC
    QDateTime checkedAt;  // UTC; invalid: never checked since following
    QString checkError;   // empty: the last check went well
    friend bool operator==(const FollowedSeries&, const FollowedSeries&) = default;
};

// One change for the writer; fields unused by a kind stay empty.
struct HistoryChange {
    enum class Kind { Position, Forget, Address, AlbumCode, Series, Clear, Follow, Unfollow };
    Kind kind = Kind::Position;
    QString key; // the code, or the address
    QString text; // the title, or the album's code
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool finished = false;
    qint64 whenMs = 0; // milliseconds since the epoch, UTC
    SeriesSettings series{}; // Series: the settings for the address in `key`
    FollowedSeries followed{}; // Follow: the whole entry for the address in `key`
};

} // namespace korvani
