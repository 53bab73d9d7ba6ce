#include "app/FullScreenVideo.h"

#include "app/AppLog.h"
#include "app/BrowserPane.h"

#include <QEvent>
#include <QShortcut>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace korvani {

FullScreenVideo::FullScreenVideo(BrowserPane* player) : QObject(player), m_player(player), m_page(player->page())
{
    QWebEnginePage* page = m_page;
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(page, &QWebEnginePage::fullScreenRequested, this, &FullScreenVideo::onRequest);
    // The page may go first when the window is torn down while in full screen.
    connect(page, &QObject::destroyed, this, &FullScreenVideo::dropWindow);
}

FullScreenVideo::~FullScreenVideo()
{
    leave();
}

void FullScreenVideo::dropWindow()
{
    if (!m_window)
        return;
    Q_EMIT windowChanged(nullptr);
    m_window.reset();
}

void FullScreenVideo::onRequest(QWebEngineFullScreenRequest request)
{
    QWebEnginePage* page = m_page;
    if (!m_player || !page) {
        request.reject();
        return;
    }
    if (request.toggleOn() == bool(m_window)) {
        request.accept();
        return;
    }
    request.accept();
    if (!request.toggleOn()) {
        leave();
        return;
    }
    qCDebug(lcPanes) << "player enters full screen";
    m_window = std::make_unique<QWebEngineView>();
    m_window->setWindowTitle(m_player->window()->windowTitle());
    m_window->installEventFilter(this);
    // A shortcut of the window: it is seen before the page gets the key.
    auto* exit = new QShortcut(QKeySequence(Qt::Key_Escape), m_window.get());
    connect(exit, &QShortcut::activated, page, [page] { page->triggerAction(QWebEnginePage::ExitFullScreen); });
    m_window->setPage(page);
    m_window->showFullScreen();
    m_window->activateWindow();
    m_window->setFocus();
    Q_EMIT windowChanged(m_window.get());
}

bool FullScreenVideo::eventFilter(QObject* watched, QEvent* event)
{
    // Closed by the window manager: the page leaves full screen, and with it the window.
    if (m_window && watched == m_window.get() && event->type() == QEvent::Close && m_page) {
        event->ignore();
        m_page->triggerAction(QWebEnginePage::ExitFullScreen);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FullScreenVideo::leave()
{
    if (!m_window)
        return;
    qCDebug(lcPanes) << "player leaves full screen";
    if (m_player && m_page)
        m_player->setPage(m_page);
    Q_EMIT windowChanged(nullptr);
    // Called from the page's own signal: the window goes once control is
    // back in the event loop.
    QWebEngineView* window = m_window.release();
    window->hide();
    window->deleteLater();
    if (m_player && m_player->isVisible())
        m_player->window()->activateWindow();
}

} // namespace korvani
