#pragma once
// Where the player's video shows: in the pane, in a window of its own that
// covers the screen (full screen), or in a small window of its own that stays
// on top of the others where the window system lets a program ask (小窗播放).
// The page moves between them, never reloaded; the next episode loads into
// the same page, so it plays wherever the video is. Full screen is entered
// by the page's own button or by a key, and left by Esc, the key again, or
// the page (except while the page loads the next episode: full screen
// stays). The program's window is never resized or moved for either; coming
// back to the pane gives the focus back to the widget that had it.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QWebEngineFullScreenRequest;
class QWebEnginePage;
class QWebEngineView;
class QWidget;

namespace korvani {

class BrowserPane;

class VideoWindows : public QObject {
    Q_OBJECT
public:
    enum class Place { Pane, FullScreen, Small };

    // `placeFile`: where the small window's size and place are kept.
    VideoWindows(BrowserPane* player, QString placeFile);
    ~VideoWindows() override;

    Place place() const { return m_place; }
    // The window showing the video now; nullptr while the pane does.
    QWidget* window() const;
    QWidget* fullScreenWindow() const;
    QWidget* smallWindow() const;
    // The view in the window showing the video; nullptr while the pane does.
    QWebEngineView* view() const;

    // F, F11: full screen, or back to where the video was before it.
    void toggleFullScreen();
    // Ctrl+Shift+P, 小窗播放: the small window, or back to the pane.
    void toggleSmallWindow();
    // Esc: out of full screen, else out of the small window.
    void leave();
    // The pane loads another page into the video's page now: a full screen
    // the page ends on leaving its document stays.
    void keepThroughNavigation();

    // The small window's place when none is kept: the lower right of `screen`.
    static QRect defaultSmallPlace(const QRect& screen);
    // The small window's kept place, from `placeFile`; nothing when none is
    // kept or it is unreadable.
    static std::optional<QRect> readPlace(const QString& placeFile);
    static bool writePlace(const QString& placeFile, const QRect& place);

Q_SIGNALS:
    // The video now shows in `window` (full screen or small), or back in the
    // pane (nullptr). Sent before a window goes, so what was put over it can
    // move first.
    void windowChanged(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class VideoWindow;

    void onRequest(QWebEngineFullScreenRequest request);
    void moveTo(Place place);
    void showIn(VideoWindow* window);
    void backToPane();
    void dropWindows();
    void rememberFocus();
    void restoreFocus();
    void giveFocusBack();
    void keepSmallPlace();

    QPointer<BrowserPane> m_player;
    // Kept apart from the pane: while the page is shown elsewhere, asking the
    // pane for its page would make it a new one.
    QPointer<QWebEnginePage> m_page;
    QString m_placeFile;
    Place m_place = Place::Pane;
    Place m_beforeFullScreen = Place::Pane;
    bool m_pageFullScreen = false; // the page's own full screen (its element fills the view)
    bool m_navigating = false;
    bool m_restoringFocus = false;
    QTimer m_focusGuard; // the focus goes back to m_focusBefore meanwhile
    QPointer<QWidget> m_focusBefore;
    std::unique_ptr<VideoWindow> m_fullScreen;
    std::unique_ptr<VideoWindow> m_small;
};

} // namespace korvani
