#pragma once
// What the player pane's video does: a script of the program's own, injected
// into every page the pane loads, reports where the video is, its state
// (paused, speed, volume) and when it ended; it also continues from a given
// position and takes the session's commands to the video.

#include "watch/VideoState.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QWebChannel;
class QWebEnginePage;

namespace korvani {

class PlaybackBridge;

class PlaybackWatcher : public QObject {
    Q_OBJECT
public:
    explicit PlaybackWatcher(QWebEnginePage* page);
    ~PlaybackWatcher() override;

    // Where the next page the pane loads continues from; 0 plays it from the
    // start. Set before loading the page. The script continues only this far
    // before the page's real end (EpisodeProgress::kResumeBeforeEndMs).
    void setResumePosition(qint64 positionMs);
    qint64 resumePosition() const;
    // To the video of the page the pane shows, through the script's channel.
    void command(const VideoCommand& command);

Q_SIGNALS:
    // `page`: the address of the page that reported.
    void progressed(qint64 positionMs, qint64 durationMs, const QUrl& page);
    void ended(qint64 durationMs, const QUrl& page);
    void stateReported(const korvani::VideoState& state, bool seeked, const QUrl& page);

private:
    QPointer<QWebEnginePage> m_page;
    PlaybackBridge* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
};

} // namespace korvani
