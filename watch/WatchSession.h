#pragma once
// One viewing session: the address being watched, its load and list, the
// row playing, what plays next, and every call into the history. No widgets:
// each way in is one function, and every effect is a signal the window draws.
//
//   way in                          what it reports
//   open(address)                   addressChanged, then the load's own (listed, first row)
//   continueLatest()                as open, the remembered episode instead of the first
//   playChosenRow(row)              titleChanged(""), playerDue, titleChanged(title)
//   stepEpisode(step, from)         rowChosen, then as playChosenRow
//   playerProgressed / playerEnded  the next row: rowChosen, then as playChosenRow
//   clearHistory()                  watched marks and recent addresses gone
//   playerStateReported             nowPlayingChanged, videoSeeked after a seek
//   playVideo, seekVideoBy, …       videoCommanded (the window passes it to the video)
//   userActed()                     the unattended count starts again; upNextChanged
//   playUpNextNow / cancelUpNext    the announced row plays / nothing follows this end
//   stepSeriesRate, markIntroEnd, … seriesChanged, and the video follows at once
//
// Watching at one's own pace: the series (the album, by the address whose
// list is shown) keeps a speed, an opening and an ending, stored with the
// history. Each episode of it starts past the opening (a saved place further
// in wins) at the series' speed, and counts as ended at the ending's start.
// In the last kUpNextMs before that end, the next row is announced (upNext)
// when it would follow by itself. After kUnattendedEpisodes episodes in a row
// began by themselves with no sign of the viewer, the next one waits and the
// announcement asks whether anyone is still watching.
//
// The desktop's controls (MPRIS, media keys) act only through these, so a
// step from them is the step Ctrl+Right/Left takes, and a command is checked
// here before it reaches the video.
//
// A row plays by the address the box shows at that moment (the window
// forwards every edit through setAddressBoxText), except between a listing
// and its first row's turn, when the load's own address decides, as it does
// for the first row.

#include "history/HistoryRecords.h"
#include "watch/VideoState.h"

#include <QTimer>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace korvani {

class EpisodeFilterModel;
class EpisodeListModel;
class EpisodeLoad;
class EpisodeProgress;
class History;
class PlaybackSettings;
class EpisodeRows;

class WatchSession : public QObject {
    Q_OBJECT
public:
    // The history file and the settings file; tests give their own.
    WatchSession(const QString& historyPath, const QString& settingsPath, QObject* parent = nullptr);
    ~WatchSession() override; // the playing episode's place is saved first

    EpisodeLoad& load() const { return *m_load; }
    EpisodeListModel& episodes() const { return *m_episodes; }
    // The rows as the list shows them; every other row number here is the album's.
    EpisodeFilterModel& shownEpisodes() const { return *m_shown; }
    History& history() const { return *m_history; }
    EpisodeProgress& progress() const { return *m_progress; }

    std::optional<int> playingRow() const { return m_playingRow; }
    // The row the list shows selected, as the window forwards it.
    std::optional<int> selectedRow() const { return m_selectedRow; }
    // Whether stepEpisode(step, selectedRow()) would play a row.
    bool canStep(int step) const;

    // The episode the player pane plays (empty code: none yet). It stays
    // while a newer load lists its rows, as the pane goes on playing it.
    struct NowPlaying {
        QString code;
        QString title;
        QUrl playerAddress;
        QString series; // the album's address: whose speed, opening and ending apply
    };
    const NowPlaying& nowPlaying() const { return m_nowPlaying; }
    const VideoState& video() const { return m_video; }
    // The reported position, moved on by the time since the report while
    // the video plays.
    qint64 videoPositionNow() const;
    // Stopped: no episode yet, or stopVideo() and no play since.
    bool videoStopped() const;
    bool autoNext() const;
    bool askStillWatching() const;
    const QList<RecentAddress>& recentAddresses() const;

    // The announcement over the player: the next row, or the question
    // whether anyone is still watching before it plays.
    struct UpNext {
        enum Kind { None, NextEpisode, StillWatching };
        Kind kind = None;
        int row = -1;
        QString title;
        friend bool operator==(const UpNext&, const UpNext&) = default;
    };
    const UpNext& upNext() const { return m_upNext; }
    // Episodes begun by themselves since the viewer was last seen.
    int unattendedEpisodes() const { return m_unattended; }
    // The playing episode's series; the defaults when none plays.
    SeriesSettings seriesSettings() const;

    // Ways in.
    void open(const QString& address);
    void continueLatest();
    // A row chosen by the user (a double-click, Enter): `row` is the one
    // selected, if any.
    void playChosenRow(std::optional<int> row);
    // The row `step` rows from `from` (the selected row, or the playing one
    // when none is).
    void stepEpisode(int step, std::optional<int> from);
    void setAddressBoxText(const QString& text);
    void setSelectedRow(std::optional<int> row);
    void setAutoNext(bool on);
    void setAskStillWatching(bool on);
    void clearHistory();
    // Which rows the list shows: those whose title holds `text`, and not
    // the watched ones when `hideWatched`.
    void setFilter(const QString& text, bool hideWatched);
    // Marked watched (or not) by hand; unwatched also forgets where it stopped.
    void markWatched(int row, bool watched);

    // The player pane's reports; `page` is the reporting page's address.
    void playerProgressed(qint64 positionMs, qint64 durationMs, const QUrl& page);
    void playerEnded(qint64 durationMs, const QUrl& page);
    // `seeked`: the report follows a seek (the page's own or a command's).
    void playerStateReported(const VideoState& state, bool seeked, const QUrl& page);

    // Commands to the playing video; without an episode they do nothing.
    void playVideo();
    void pauseVideo();
    void playOrPauseVideo();
    void stopVideo(); // paused, back at the start
    // Before the start: to the start; beyond a known end: the next episode,
    // as a step forward.
    void seekVideoBy(qint64 offsetMs);
    // Ignored outside the video's length.
    void setVideoPosition(qint64 positionMs);
    // Outside kMinimumRate..kMaximumRate ignored; 0 pauses.
    void setVideoRate(double rate);
    void setVideoVolume(double volume); // held to 0..1

    // A key or click in the window, a desktop media control.
    void userActed();
    // The announced row, now (立即播放, 继续播放).
    void playUpNextNow();
    // No row follows this end by itself (取消); auto-next stays on.
    void cancelUpNext();
    // The playing series' speed: `steps` steps faster (or slower), or as given
    // (put on a step); the video follows at once.
    void stepSeriesRate(int steps);
    void setSeriesRate(double rate);
    // The playing position as the series' opening's end, or its ending's start.
    void markIntroEnd();
    void markOutroStart(); // only in an episode's second half
    bool canMarkOutroStart() const;
    void clearIntroOutro();

Q_SIGNALS:
    // The address box is to show `address`.
    void addressChanged(const QString& address);
    // The list holds a load's rows: drawn now, in this turn.
    void rowsListed();
    // The session made `row` the chosen one (first row, next, step): select it.
    void rowChosen(int row);
    // The player pane is to load `address`, continuing from `resumeMs`.
    void playerDue(const QString& address, qint64 resumeMs);
    // The caption names the episode playing; empty: none.
    void titleChanged(const QString& title);
    void refused(const QString& message);
    void failed(const QString& message);
    void recentAddressesChanged();
    // What the desktop's controls show may have changed: the episode, the
    // list's ends, the video's state.
    void nowPlayingChanged();
    void videoSeeked(qint64 positionMs);
    void videoCommanded(const VideoCommand& command);
    void upNextChanged();
    // The playing series' speed, opening or ending changed, or another series plays.
    void seriesChanged();

private:
    void listRows(const EpisodeRows& rows);
    void playFirstRow(const QString& address);
    void playRow(int row, const QString& address);
    void episodeEnded(const QString& code);
    void playNextAfter(const QString& endedCode);
    QString addressToPlayBy() const;
    void command(VideoCommand::Kind kind, double value = 0);
    std::optional<int> rowAfterPlaying() const;
    void keepSeries(const SeriesSettings& settings);
    void followSeriesRate(double reportedRate);
    void checkPace();
    void showUpNext(const UpNext& upNext);

    // The history first, so that the playing episode's progress (after it)
    // is saved into it before it closes.
    std::unique_ptr<History> m_history;
    std::unique_ptr<EpisodeProgress> m_progress;
    std::unique_ptr<PlaybackSettings> m_settings;
    EpisodeListModel* m_episodes;
    EpisodeFilterModel* m_shown;
    EpisodeLoad* m_load;
    QString m_boxText;
    std::optional<int> m_playingRow; // in the list as it is, for the next episode
    QString m_continueCode;          // the row 继续观看's load plays first
    std::optional<int> m_selectedRow;
    NowPlaying m_nowPlaying;
    VideoState m_video;
    QElapsedTimer m_videoReportedAt;
    bool m_videoStopped = false;

    // The pace of the episode playing.
    UpNext m_upNext;
    QTimer m_paceTimer;          // wakes at the next announcement or ending
    int m_unattended = 0;
    bool m_startChecked = false; // its opening skipped, or found not to apply
    bool m_endReached = false;   // its end (or ending) has been acted on
    bool m_upNextCancelled = false;
    bool m_rateSettled = false;  // the video has reported the series' speed
    double m_reportedRate = 1.0;
};

} // namespace korvani
