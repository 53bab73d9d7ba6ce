#pragma once
// The playing episode's video as the player pane last reported it, where it
// is now by that report, and the commands to it, checked against its bounds
// before they leave. The session, the pace and the desktop's media controls
// share one; it knows nothing of rows or series.

#include "watch/MonotonicClock.h"
#include "watch/VideoState.h"

#include <QObject>

#include <optional>

namespace korvani {

class PlayerState : public QObject {
    Q_OBJECT
public:
    explicit PlayerState(MonotonicClock clock = steadyClock(), QObject* parent = nullptr);

    // A new episode's video: nothing reported yet; commands go to it.
    void startEpisode();
    bool hasEpisode() const { return m_hasEpisode; }
    // A report of the playing episode's own page, arriving now.
    void report(const VideoState& state);

    const VideoState& video() const { return m_video; }
    // The reported position, moved on by the time since the report while the
    // video plays, up to its end.
    qint64 positionNow() const;
    // How long ago the last report came; none before the first.
    std::optional<qint64> reportAgeMs() const;
    // No episode yet, or stop() and no play since.
    bool stopped() const { return !m_hasEpisode || m_stopped; }

    // Without an episode they do nothing.
    void play();
    void pause();
    void playOrPause();
    void stop(); // paused, back at the start
    // Before the start: to the start; beyond a known end: seekedPastEnd().
    void seekBy(qint64 offsetMs);
    // Ignored outside the video's length.
    void setPosition(qint64 positionMs);
    // Outside kMinimumRate..kMaximumRate ignored; 0 pauses.
    void setRate(double rate);
    void setVolume(double volume); // held to 0..1
    void command(VideoCommand::Kind kind, double value = 0);

Q_SIGNALS:
    void commanded(const korvani::VideoCommand& command);
    void seekedPastEnd();
    void stoppedChanged();

private:
    MonotonicClock m_clock;
    VideoState m_video;
    std::optional<qint64> m_reportedAt;
    bool m_hasEpisode = false;
    bool m_stopped = false;
};

} // namespace korvani
