#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWebEngineFullScreenRequest;
class QWebEnginePage;
class QWebEngineView;

namespace korvani {

class BrowserPane;

// Full-screen video for the player pane. When its page asks (the player's own
// full-screen button), the page moves into a window of its own that covers the
// screen; Esc, or the page, ends it and the page goes back into the pane. The
// program's window is never resized or moved for it, so it is exactly as it
// was afterwards and its layout has nothing to undo.
class FullScreenVideo : public QObject {
    Q_OBJECT
public:
    explicit FullScreenVideo(BrowserPane* player);
    ~FullScreenVideo() override;

    // The window covering the screen, or nullptr when not in full screen.
    QWebEngineView* window() const { return m_window.get(); }

Q_SIGNALS:
    // The video is now shown on `window` (the full-screen one), or back in
    // the pane (nullptr). Sent before the full-screen window goes, so what
    // was put over it can move back first.
    void windowChanged(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onRequest(QWebEngineFullScreenRequest request);
    void leave();
    void dropWindow();

    QPointer<BrowserPane> m_player;
    // Kept apart from the pane: while the page is shown elsewhere, asking the
    // pane for its page would make it a new one.
    QPointer<QWebEnginePage> m_page;
    std::unique_ptr<QWebEngineView> m_window;
};

} // namespace korvani
