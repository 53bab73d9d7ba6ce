#pragma once
// The pace of the episode playing: when the next one is announced, when the
// series' ending counts as the end, where the opening is skipped to, the
// series' speed settled on the page, and whether the next episode follows by
// itself or waits for a viewer who may have gone. Fed values (the episode
// with its series, what would follow it, each report of the shared player
// state, the viewer's acts); every decision leaves as a signal. Time comes
// from the player state's clock; the only timer wakes it where the
// announcement or the ending starts, and tests call checkNow() instead.

#include "history/HistoryRecords.h"
#include "watch/PlayerState.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace korvani {

class EpisodePace : public QObject {
    Q_OBJECT
public:
    // The announcement over the player: the next row, or the question
    // whether anyone is still watching before it plays.
    struct UpNext {
        enum Kind { None, NextEpisode, StillWatching };
        Kind kind = None;
        int row = -1;
        QString title;
        friend bool operator==(const UpNext&, const UpNext&) = default;
    };
    // The row that would follow the playing one by itself.
    struct NextRow {
        int row = -1;
        QString title;
    };
    // Whether, and what, follows by itself.
    struct Following {
        std::optional<NextRow> next;
        bool autoNext = true;
        bool askStillWatching = true;
    };

    explicit EpisodePace(const PlayerState& player, QObject* parent = nullptr);

    // A new episode of a series with these settings: every rule of the
    // episode before is forgotten; the count of unattended ones is not.
    void startEpisode(const SeriesSettings& series);
    // The series' settings changed while it plays (a mark, a speed, cleared).
    void setSeries(const SeriesSettings& series);
    void setFollowing(const Following& following);
    // After each report of the player's state.
    void videoReported();
    // The episode has ended (its real end, or its ending counted as one).
    // False when this end was acted on already.
    bool ended();
    // What follows came back after the end found nothing (a cancelled load
    // gave back the list): the end is decided again, a turn later.
    void decideEndAgain();
    // A key or click in the window, a desktop media control.
    void viewerActed();
    // The announced row is being played now at the viewer's word.
    void upNextTaken();
    // No row follows this end by itself (取消).
    void cancelUpNext();
    // Past an end acted on, the episode's place is no place to continue from.
    bool endReached() const { return m_episode.endReached; }

    const UpNext& upNext() const { return m_upNext; }
    int unattendedEpisodes() const { return m_unattended; }
    // When the timer would wake, from now; none while nothing is due.
    std::optional<qint64> wakeInMs() const;
    // What the timer does at its wake-up.
    void checkNow();

Q_SIGNALS:
    void upNextChanged(const korvani::EpisodePace::UpNext& upNext);
    // The opening is skipped: the video is to go to `positionMs`.
    void seekDue(qint64 positionMs);
    // The page plays at another speed than the series': it is to play at `rate`.
    void rateDue(double rate);
    // The series' ending has been reached: the episode counts as ended.
    void endingReached(qint64 durationMs);
    // The viewer set the page's speed in its own controls: the series keeps it.
    void rateChosen(double rate);
    // After an end: the next row plays by itself.
    void nextDue(int row);

private:
    void followRate(double reportedRate);
    void decideAfterEnd(int episode);
    void showUpNext(const UpNext& upNext);
    bool waitsForViewer() const;

    // What holds for one episode only; a new one starts from the defaults.
    struct Episode {
        SeriesSettings series;
        bool startChecked = false; // its opening skipped, or found not to apply
        bool endReached = false;   // its end (or ending) has been acted on
        bool upNextCancelled = false;
        bool rateSettled = false; // the page has reported the series' speed
        double reportedRate = 1.0;
    };

    const PlayerState& m_player;
    Episode m_episode;
    int m_episodeNumber = 0; // which episode a decision deferred to a later turn is for
    Following m_following;
    UpNext m_upNext;
    int m_unattended = 0;
    QTimer m_timer;
    std::optional<qint64> m_wakeInMs;
};

} // namespace korvani
