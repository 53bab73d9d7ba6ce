#pragma once
// The one object the player pane's script reaches through the web channel:
// everything public here can be called by that script, so it takes plain
// numbers and checks them.

#include "history/EpisodeProgress.h"
#include "watch/VideoState.h"

#include <QObject>
#include <QUrl>

namespace korvani {

class PlaybackBridge : public QObject {
    Q_OBJECT
    // Read by the script once per page, when its channel connects.
    Q_PROPERTY(double resumeSeconds READ resumeSeconds CONSTANT)
    Q_PROPERTY(double resumeBeforeEndSeconds READ resumeBeforeEndSeconds CONSTANT)
public:
    using QObject::QObject;

    double resumeSeconds() const { return m_resumeSeconds; }
    void setResumeSeconds(double seconds) { m_resumeSeconds = seconds; }
    static double resumeBeforeEndSeconds() { return EpisodeProgress::kResumeBeforeEndMs / 1000.0; }

    // `page` is the reporting document's address: a report still on its way
    // from the page before can be told from one of the page now loading.
    Q_INVOKABLE void progress(double positionSeconds, double durationSeconds, const QString& page);
    Q_INVOKABLE void ended(double durationSeconds, const QString& page);
    // The video's whole state: at every change of it and with each progress
    // report. A duration the video does not know yet comes as 0 or NaN.
    Q_INVOKABLE void state(double positionSeconds, double durationSeconds, bool paused, double rate, double volume,
                           bool muted, bool seeked, const QString& page);

    // Passes a command to the script (the `commanded` signal it listens to).
    void send(const VideoCommand& command);

Q_SIGNALS:
    void progressed(qint64 positionMs, qint64 durationMs, const QUrl& page);
    void endedAt(qint64 durationMs, const QUrl& page);
    void stateReported(const korvani::VideoState& state, bool seeked, const QUrl& page);
    // To the script: "play", "pause", "seek" (value in seconds), "rate", "volume", "mute" (1 or 0).
    void commanded(const QString& kind, double value);

private:
    double m_resumeSeconds = 0;
};

} // namespace korvani
