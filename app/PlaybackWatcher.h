#pragma once
// What the player pane's video does: a script of the program's own, injected
// into every page the pane loads, reports where the video is and when it
// ended; it also continues from a given position.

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
    // A position is continued from only this far into an episode and this
    // far before its end; the script applies the same rule to the real
    // duration.
    static constexpr qint64 kResumeAfterMs = 10'000;
    static constexpr qint64 kResumeBeforeEndMs = 30'000;

    explicit PlaybackWatcher(QWebEnginePage* page);
    ~PlaybackWatcher() override;

    // Where the next page the pane loads continues from; 0 plays it from the
    // start. Set before loading the page.
    void setResumePosition(qint64 positionMs);
    qint64 resumePosition() const;

    // The position to continue an episode from, by what was saved of it.
    static qint64 resumePositionFor(qint64 positionMs, qint64 durationMs, bool finished);

Q_SIGNALS:
    // `page`: the address of the page that reported.
    void progressed(qint64 positionMs, qint64 durationMs, const QUrl& page);
    void ended(qint64 durationMs, const QUrl& page);

private:
    QPointer<QWebEnginePage> m_page;
    PlaybackBridge* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
};

} // namespace korvani
