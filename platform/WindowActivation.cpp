#include "platform/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace korvani {

namespace {

const QLatin1String kTimeMarker("_TIME");

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's values, as 32-bit items of the given type.
std::vector<quint32> Property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1024);
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_window_t Root(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : XCB_NONE;
}

bool WindowManagerTakesActivation(xcb_connection_t* connection)
{
    const xcb_atom_t activeWindow = Atom(connection, "_NET_ACTIVE_WINDOW");
    const std::vector<quint32> supported =
        Property32(connection, Root(connection), Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return activeWindow != XCB_ATOM_NONE &&
           std::find(supported.begin(), supported.end(), activeWindow) != supported.end();
}

// The time of the user's last action in this window, which Qt keeps on the
// window named by _NET_WM_USER_TIME_WINDOW (or on the window itself).
quint32 LastUserTime(xcb_connection_t* connection, xcb_window_t window)
{
    const std::vector<quint32> timeWindow =
        Property32(connection, window, Atom(connection, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    const xcb_window_t holder = timeWindow.empty() ? window : timeWindow.front();
    const std::vector<quint32> time =
        Property32(connection, holder, Atom(connection, "_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL);
    return time.empty() ? 0 : time.front();
}

xcb_window_t ActiveWindow(xcb_connection_t* connection)
{
    const std::vector<quint32> active =
        Property32(connection, Root(connection), Atom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.empty() ? XCB_NONE : active.front();
}

// A request about `window` to the window manager, sent to the root window
// as the window manager standard asks.
void SendToRoot(xcb_connection_t* connection, xcb_window_t window, const char* type, std::array<quint32, 4> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(connection, type);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(connection, 0, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// _NET_WM_STATE_DEMANDS_ATTENTION added (first 1), as a program asks for it
// (source 1).
void RequestAttention(xcb_connection_t* connection, xcb_window_t window)
{
    SendToRoot(connection, window, "_NET_WM_STATE",
               {1, Atom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION"), XCB_NONE, 1});
}

// _NET_ACTIVE_WINDOW as a program asks for it (source 1), with a time stamp.
void RequestActiveWindow(xcb_connection_t* connection, xcb_window_t window, quint32 time)
{
    SendToRoot(connection, window, "_NET_ACTIVE_WINDOW", {1, time, XCB_NONE, 0});
}

} // namespace

quint32 startupIdTime(const QString& startupId)
{
    const qsizetype at = startupId.lastIndexOf(kTimeMarker);
    if (at < 0)
        return 0;
    bool ok = false;
    const quint32 time = startupId.mid(at + kTimeMarker.size()).toUInt(&ok);
    return ok ? time : 0;
}

WindowActivation::WindowActivation(QWidget* window)
    : m_window(window)
{
}

void WindowActivation::keepToken(const ActivationToken& token)
{
    m_token = token;
}

void WindowActivation::bringToFront()
{
    const ActivationToken token = std::exchange(m_token, {});
    QWidget* window = m_window;
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);

    // Only Qt's X11 platform: the offscreen one may also answer as X11,
    // without a connection of its own.
    auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !WindowManagerTakesActivation(connection)) {
        if (QGuiApplication::platformName() == QLatin1String("wayland") && !token.wayland.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.wayland.toUtf8());
        // Wayland, or X11 with nothing in between: the window may take the focus.
        window->raise();
        window->activateWindow();
        return;
    }
    const auto windowId = static_cast<xcb_window_t>(window->winId());
    quint32 time = startupIdTime(token.x11);
    if (time == 0)
        time = LastUserTime(connection, windowId);
    if (time == 0) {
        // Asked of the window manager, whose word on the active window is
        // the current one: Qt's alert() asks nothing of a window it still
        // takes for active just after the focus went elsewhere.
        if (ActiveWindow(connection) != windowId)
            RequestAttention(connection, windowId);
        return;
    }
    // The window manager raises the window when it grants the request. Qt's
    // raise() and activateWindow() are not asked: a window manager may give
    // the focus to a raised window, and Qt sets the input focus with the time
    // of its last event, both over the window manager's verdict.
    RequestActiveWindow(connection, windowId, time);
}

} // namespace korvani
