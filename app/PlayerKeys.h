#pragma once
// The player's own keys, wherever the focus is not in a text field (and, for
// Space, not on a button, which Space presses): Space and K play or pause,
// F and F11 full screen, Left/Right seek 5 s back or on (10 s with Shift),
// M mute; with Ctrl+Shift+P the small window. They work in the program's
// window and in the windows the video moves to. A key the page uses while it
// has the focus stays the page's: the page is asked first, and only the keys
// it leaves come here. What they did shows in the note over the video; the
// keyboard's media keys (MediaKeys) come through the same actions.

#include <QObject>
#include <QPointer>

#include <chrono>

class QAction;
class QKeyEvent;
class QWidget;

namespace korvani {

class OnScreenNote;
class VideoWindows;
class WatchSession;

class PlayerKeys : public QObject {
    Q_OBJECT
public:
    enum class Action { None, PlayOrPause, FullScreen, SeekBack, SeekOn, SeekBackLong, SeekOnLong, Mute };
    static constexpr qint64 kSeekMs = 5000;
    static constexpr qint64 kLongSeekMs = 10000;

    // The keys of `window` and of the windows `videos` shows the video in.
    PlayerKeys(QWidget* window, WatchSession* session, VideoWindows* videos, OnScreenNote* note);
    ~PlayerKeys() override;

    // The action a key press asks for, wherever it is taken.
    static Action actionFor(int key, Qt::KeyboardModifiers modifiers);
    // Whether `focus`, receiving `key`, keeps it: a text field, a button for
    // Space, the inside of a web view (its page is asked first).
    static bool focusKeeps(const QWidget* focus, int key);

    // 小窗播放, in the menu with its key.
    QAction* smallWindowAction() const { return m_smallWindow; }

    // What the keys do, also for the media keys.
    void playOrPause();
    void play();
    void pause();
    void stop();
    void seekBy(qint64 offsetMs);
    void toggleMute();
    void act(Action action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isVideoWindow(const QWidget* window) const;

    QPointer<QWidget> m_window;
    WatchSession* m_session;
    VideoWindows* m_videos;
    OnScreenNote* m_note;
    QAction* m_smallWindow;
};

} // namespace korvani
