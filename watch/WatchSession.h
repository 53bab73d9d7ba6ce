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
//   player().play(), seekBy(), …    videoCommanded (the window passes it to the video)
//   userActed()                     the unattended count starts again; upNextChanged
//   playUpNextNow / cancelUpNext    the announced row plays / nothing follows this end
//   stepSeriesRate, markIntroEnd, … seriesChanged, and the video follows at once
//
// Watching at one's own pace: the series (the album, by the address whose
// list is shown) keeps a speed, an opening and an ending, stored with the
// history. The playing episode's pace (EpisodePace) applies them to the
// video's reports (PlayerState); the session feeds both and acts on what the
// pace decides.
//
// The desktop's controls (MPRIS, media keys) act only through these, so a
// step from them is the step Ctrl+Right/Left takes, and a command is checked
// by the player state before it reaches the video.
//
// A row plays by the address the box shows at that moment (the window
// forwards every edit through setAddressBoxText), except between a listing
// and its first row's turn, when the load's own address decides, as it does
// for the first row.

#include "history/HistoryRecords.h"
#include "watch/EpisodePace.h"
#include "watch/PlayerState.h"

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
    using UpNext = EpisodePace::UpNext;

    // The history it reads and writes (it outlives the session) and the
    // settings file; tests give their own, and their own clock.
    WatchSession(History& history, const QString& settingsPath, QObject* parent = nullptr,
                 MonotonicClock clock = steadyClock());
    ~WatchSession() override; // the playing episode's place is saved first

    EpisodeLoad& load() const { return *m_load; }
    EpisodeListModel& episodes() const { return *m_episodes; }
    // The rows as the list shows them; every other row number here is the album's.
    EpisodeFilterModel& shownEpisodes() const { return *m_shown; }
    History& history() const { return m_history; }
    EpisodeProgress& progress() const { return *m_progress; }
    // The playing episode's video: its state and the commands to it.
    PlayerState& player() { return m_player; }
    const PlayerState& player() const { return m_player; }
    const EpisodePace& pace() const { return m_pace; }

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
    const VideoState& video() const { return m_player.video(); }
    qint64 videoPositionNow() const { return m_player.positionNow(); }
    bool videoStopped() const { return m_player.stopped(); }
    bool autoNext() const;
    bool askStillWatching() const;
    const QList<RecentAddress>& recentAddresses() const;

    const UpNext& upNext() const { return m_pace.upNext(); }
    // Episodes begun by themselves since the viewer was last seen.
    int unattendedEpisodes() const { return m_pace.unattendedEpisodes(); }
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

    // Commands to the playing video, as the player state checks them.
    void playVideo() { m_player.play(); }
    void pauseVideo() { m_player.pause(); }
    void playOrPauseVideo() { m_player.playOrPause(); }
    void stopVideo() { m_player.stop(); }
    // Beyond a known end: the next episode, as a step forward.
    void seekVideoBy(qint64 offsetMs) { m_player.seekBy(offsetMs); }
    void setVideoPosition(qint64 positionMs) { m_player.setPosition(positionMs); }
    void setVideoRate(double rate) { m_player.setRate(rate); }
    void setVideoVolume(double volume) { m_player.setVolume(volume); }

    // A key or click in the window, a desktop media control.
    void userActed() { m_pace.viewerActed(); }
    // The announced row, now (立即播放, 继续播放).
    void playUpNextNow();
    // No row follows this end by itself (取消); auto-next stays on.
    void cancelUpNext() { m_pace.cancelUpNext(); }
    // The playing series' speed: `steps` steps faster (or slower), or as given
    // (put on a step); the video follows at once.
    void stepSeriesRate(int steps);
    void setSeriesRate(double rate);
    // The playing position as the series' opening's end, or its ending's start.
    void markIntroEnd();
    void markOutroStart(); // only in an episode's second half
    bool canMarkOutroStart() const;
    void clearIntroOutro();
    // The series' settings as they were before the change seriesNote last
    // offered to undo.
    void undoSeriesChange();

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
    void videoCommanded(const korvani::VideoCommand& command);
    void upNextChanged();
    // The playing series' speed, opening or ending changed, or another series plays.
    void seriesChanged();
    // What a pace mark or a speed change set, for the note over the video;
    // `canUndo`: undoSeriesChange() puts the series back as it was.
    void seriesNote(const QString& text, bool canUndo);

private:
    void listRows(const EpisodeRows& rows);
    void playFirstRow(const QString& address);
    void playRow(int row, const QString& address);
    void episodeEnded(const QString& code);
    QString addressToPlayBy() const;
    void followPace();
    void keepSeries(const SeriesSettings& settings);

    History& m_history;
    std::unique_ptr<EpisodeProgress> m_progress;
    std::unique_ptr<PlaybackSettings> m_settings;
    EpisodeListModel* m_episodes;
    EpisodeFilterModel* m_shown;
    EpisodeLoad* m_load;
    PlayerState m_player;
    EpisodePace m_pace;
    QString m_boxText;
    std::optional<int> m_playingRow; // in the list as it is, for the next episode
    QString m_continueCode;          // the row 继续观看's load plays first
    std::optional<int> m_selectedRow;
    NowPlaying m_nowPlaying;
};

} // namespace korvani
