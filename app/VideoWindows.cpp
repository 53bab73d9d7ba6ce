#include "app/VideoWindows.h"

#include "app/AppLog.h"
#include "app/BrowserPane.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace korvani {
namespace {

const QString kSmallWindowTitle = QStringLiteral("小窗播放");
constexpr QSize kSmallSize(480, 270);
constexpr QSize kSmallMinimum(160, 90);
constexpr int kSmallMargin = 32;
constexpr int kKeepPlaceAfterMs = 500;
constexpr int kFocusGuardMs = 1000; // a drag sends many moves: one write after it

} // namespace

// A window of its own for the video: the page's view fills it, and what the
// window puts over the video (the card, the note) are its children.
class VideoWindows::VideoWindow : public QWidget {
public:
    explicit VideoWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags), m_view(new QWebEngineView(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        setFocusProxy(m_view);
        // The program ends with its own window, whatever shows the video then.
        setAttribute(Qt::WA_QuitOnClose, false);
    }

    QWebEngineView* view() const { return m_view; }

private:
    QWebEngineView* m_view;
};

VideoWindows::VideoWindows(BrowserPane* player, QString placeFile)
    : QObject(player), m_player(player), m_page(player->page()), m_placeFile(std::move(placeFile))
{
    QWebEnginePage* page = m_page;
    page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(page, &QWebEnginePage::fullScreenRequested, this, &VideoWindows::onRequest);
    connect(page, &QWebEnginePage::loadFinished, this, [this] { m_navigating = false; });
    // The page passes the focus on when it gets it back without anything in
    // it to focus: the widget that had it keeps it a moment longer.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        if (QGuiApplication::mouseButtons() != Qt::NoButton)
            m_focusGuard.stop(); // a click moved it
        if (m_focusGuard.isActive() && m_player && from && to && to->window() == m_player->window() &&
            (from == m_focusBefore || (m_focusBefore && m_focusBefore->isAncestorOf(from))))
            QTimer::singleShot(0, this, &VideoWindows::giveFocusBack);
    });
    m_focusGuard.setSingleShot(true);
    m_focusGuard.setInterval(kFocusGuardMs);
    // The page may go first when the window is torn down while the video is elsewhere.
    connect(page, &QObject::destroyed, this, &VideoWindows::dropWindows);
}

VideoWindows::~VideoWindows()
{
    if (m_place != Place::Pane && m_page && m_player)
        m_player->setPage(m_page);
    dropWindows();
}

QWidget* VideoWindows::window() const
{
    switch (m_place) {
    case Place::FullScreen:
        return m_fullScreen.get();
    case Place::Small:
        return m_small.get();
    case Place::Pane:
        break;
    }
    return nullptr;
}

QWidget* VideoWindows::fullScreenWindow() const
{
    return m_place == Place::FullScreen ? m_fullScreen.get() : nullptr;
}

QWidget* VideoWindows::smallWindow() const
{
    return m_place == Place::Small ? m_small.get() : nullptr;
}

QWebEngineView* VideoWindows::view() const
{
    const auto* shown = static_cast<VideoWindow*>(window());
    return shown ? shown->view() : nullptr;
}

void VideoWindows::dropWindows()
{
    if (m_place != Place::Pane)
        Q_EMIT windowChanged(nullptr);
    m_place = Place::Pane;
    m_fullScreen.reset();
    m_small.reset();
}

void VideoWindows::onRequest(QWebEngineFullScreenRequest request)
{
    if (!m_player || !m_page) {
        request.reject();
        return;
    }
    request.accept();
    m_pageFullScreen = request.toggleOn();
    if (request.toggleOn()) {
        moveTo(Place::FullScreen);
    } else if (m_place == Place::FullScreen && !m_navigating) {
        moveTo(m_beforeFullScreen);
    }
}

void VideoWindows::toggleFullScreen()
{
    if (m_place == Place::FullScreen)
        leave();
    else
        moveTo(Place::FullScreen);
}

void VideoWindows::toggleSmallWindow()
{
    const bool pageFullScreen = m_pageFullScreen;
    m_pageFullScreen = false;
    moveTo(m_place == Place::Small ? Place::Pane : Place::Small);
    if (pageFullScreen && m_page)
        m_page->triggerAction(QWebEnginePage::ExitFullScreen);
}

void VideoWindows::leave()
{
    if (m_place == Place::Small) {
        moveTo(Place::Pane);
        return;
    }
    if (m_place != Place::FullScreen)
        return;
    const bool pageFullScreen = m_pageFullScreen;
    m_pageFullScreen = false;
    moveTo(m_beforeFullScreen);
    // The page's own full screen ends too; its request then finds the video back.
    if (pageFullScreen && m_page)
        m_page->triggerAction(QWebEnginePage::ExitFullScreen);
}

void VideoWindows::keepThroughNavigation()
{
    m_navigating = m_place == Place::FullScreen;
}

void VideoWindows::moveTo(Place place)
{
    if (place == m_place || !m_player || !m_page)
        return;
    const Place from = m_place;
    if (from == Place::Pane)
        rememberFocus();
    std::unique_ptr<VideoWindow> goneFullScreen;
    switch (place) {
    case Place::FullScreen: {
        qCDebug(lcPanes) << "player enters full screen";
        m_beforeFullScreen = from;
        m_fullScreen = std::make_unique<VideoWindow>(Qt::Window);
        m_fullScreen->setWindowTitle(m_player->window()->windowTitle());
        connect(m_player->window(), &QWidget::windowTitleChanged, m_fullScreen.get(), &QWidget::setWindowTitle);
        m_fullScreen->installEventFilter(this);
        auto* exit = new QShortcut(QKeySequence(Qt::Key_Escape), m_fullScreen.get());
        connect(exit, &QShortcut::activated, this, &VideoWindows::leave);
        showIn(m_fullScreen.get());
        m_place = place;
        Q_EMIT windowChanged(m_fullScreen.get());
        if (m_small)
            m_small->hide();
        m_fullScreen->showFullScreen();
        m_fullScreen->activateWindow();
        m_fullScreen->view()->setFocus();
        return;
    }
    case Place::Small:
        qCDebug(lcPanes) << "player moves to the small window";
        if (!m_small) {
            // Above the others where the window system takes the wish (X11:
            // _NET_WM_STATE_ABOVE); a plain window where it does not.
            m_small = std::make_unique<VideoWindow>(Qt::Window | Qt::WindowStaysOnTopHint);
            m_small->setWindowTitle(kSmallWindowTitle);
            m_small->setObjectName(QStringLiteral("SmallWindow"));
            m_small->setMinimumSize(kSmallMinimum);
            const QScreen* screen = m_player->screen();
            m_small->setGeometry(readPlace(m_placeFile).value_or(
                defaultSmallPlace(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024))));
            m_small->installEventFilter(this);
            auto* exit = new QShortcut(QKeySequence(Qt::Key_Escape), m_small.get());
            connect(exit, &QShortcut::activated, this, &VideoWindows::leave);
        }
        showIn(m_small.get());
        m_place = place;
        Q_EMIT windowChanged(m_small.get());
        goneFullScreen = std::move(m_fullScreen);
        m_small->show();
        break;
    case Place::Pane:
        qCDebug(lcPanes) << "player back in the pane";
        m_player->setPage(m_page);
        m_place = place;
        Q_EMIT windowChanged(nullptr);
        goneFullScreen = std::move(m_fullScreen);
        if (m_small)
            m_small->hide();
        restoreFocus();
        break;
    }
    if (goneFullScreen) {
        // Maybe called from the page's own signal: the window goes once
        // control is back in the event loop.
        goneFullScreen->removeEventFilter(this);
        goneFullScreen->hide();
        goneFullScreen.release()->deleteLater();
    }
}

void VideoWindows::showIn(VideoWindow* window)
{
    window->view()->setPage(m_page);
}

void VideoWindows::rememberFocus()
{
    QWidget* focus = m_player->window()->focusWidget();
    // The page's own widget in the pane goes with the page: the pane stands for it.
    m_focusBefore = focus && m_player->isAncestorOf(focus) ? m_player.data() : focus;
}

void VideoWindows::restoreFocus()
{
    QWidget* main = m_player->window();
    if (!main->isVisible())
        return;
    m_restoringFocus = true;
    m_focusGuard.start();
    giveFocusBack();
    // Again once the window is active: a window that comes back without a
    // focused widget gives the focus to its first one as Tab does, and a
    // text box takes that as a reason to select its text.
    main->installEventFilter(this);
    main->activateWindow();
}

void VideoWindows::giveFocusBack()
{
    if (!m_player || m_place != Place::Pane)
        return;
    QWidget* main = m_player->window();
    if (!m_focusBefore)
        m_focusBefore = m_player.data();
    QWidget* focus = m_focusBefore;
    // Not a reason for which a text box selects its text (Tab, a shortcut).
    focus->setFocus(Qt::OtherFocusReason);
    for (auto* box : main->findChildren<QLineEdit*>()) {
        if (box != focus)
            box->deselect();
    }
}

bool VideoWindows::eventFilter(QObject* watched, QEvent* event)
{
    if (m_restoringFocus && m_player && watched == m_player->window() && event->type() == QEvent::WindowActivate) {
        m_restoringFocus = false;
        watched->removeEventFilter(this);
        // After the window's own handling of its activation.
        QTimer::singleShot(0, this, &VideoWindows::giveFocusBack);
    }
    const bool fullScreen = m_fullScreen && watched == m_fullScreen.get();
    const bool small = m_small && watched == m_small.get();
    // Closed by the window manager: the video goes back, and the window stays hidden.
    if ((fullScreen || small) && event->type() == QEvent::Close) {
        event->ignore();
        if (small && m_place == Place::Small)
            moveTo(Place::Pane);
        else if (fullScreen)
            leave();
        return true;
    }
    if (small && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_small->isVisible())
        QTimer::singleShot(kKeepPlaceAfterMs, this, &VideoWindows::keepSmallPlace);
    if (small && event->type() == QEvent::Hide)
        keepSmallPlace();
    return QObject::eventFilter(watched, event);
}

void VideoWindows::keepSmallPlace()
{
    if (!m_small || m_placeFile.isEmpty())
        return;
    const QRect place = m_small->geometry();
    if (place != readPlace(m_placeFile) && !writePlace(m_placeFile, place))
        qCWarning(lcPanes) << "the small window's place is not kept:" << m_placeFile;
}

QRect VideoWindows::defaultSmallPlace(const QRect& screen)
{
    QRect place(QPoint(0, 0), kSmallSize);
    place.moveBottomRight(screen.bottomRight() - QPoint(kSmallMargin, kSmallMargin));
    return place;
}

std::optional<QRect> VideoWindows::readPlace(const QString& placeFile)
{
    // "x y width height", one line.
    QFile file(placeFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = file.readLine(64).simplified().split(' ');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect place(values[0], values[1], values[2], values[3]);
    if (place.width() < kSmallMinimum.width() || place.height() < kSmallMinimum.height() || place.width() > 16384 ||
        place.height() > 16384)
        return std::nullopt;
    return place;
}

bool VideoWindows::writePlace(const QString& placeFile, const QRect& place)
{
    QDir().mkpath(QFileInfo(placeFile).path());
    QSaveFile file(placeFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("%1 %2 %3 %4\n").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()).toLatin1());
    return file.commit();
}

} // namespace korvani
