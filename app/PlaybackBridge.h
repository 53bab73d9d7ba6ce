#pragma once
// The one object the player pane's script reaches through the web channel:
// everything public here can be called by that script, so it takes plain
// numbers and checks them.

#include <QObject>

namespace korvani {

class PlaybackBridge : public QObject {
    Q_OBJECT
    // Read by the script once per page, when its channel connects.
    Q_PROPERTY(double resumeSeconds READ resumeSeconds CONSTANT)
public:
    using QObject::QObject;

    double resumeSeconds() const { return m_resumeSeconds; }
    void setResumeSeconds(double seconds) { m_resumeSeconds = seconds; }

    Q_INVOKABLE void progress(double positionSeconds, double durationSeconds);
    Q_INVOKABLE void ended(double durationSeconds);

Q_SIGNALS:
    void progressed(qint64 positionMs, qint64 durationMs);
    void endedAt(qint64 durationMs);

private:
    double m_resumeSeconds = 0;
};

} // namespace korvani
