/*
 * Brings a window to the front using the token handed over by a launch. Wayland gets its token
 * through the environment; X11 gets a message to the window manager carrying the time parsed from
 * the startup id. Without a usable time the X11 route leaves the window as it is.
 */
#include "app/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace korvani {

namespace {

const QLatin1String kTimeMarker("_TIME");

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    // xcb replies are allocated with malloc and belong to the caller; free() accepts the null of a
    // failed request.
    std::free(reply);
    return atom;
}

// _NET_ACTIVE_WINDOW as a program asks for it (source 1), with the launch's time.
void RequestActiveWindow(xcb_connection_t* connection, xcb_window_t window, quint32 time)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t activeWindow = Atom(connection, "_NET_ACTIVE_WINDOW");
    if (!screen || activeWindow == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = activeWindow;
    event.data.data32[0] = 1;
    event.data.data32[1] = time;
    event.data.data32[2] = XCB_NONE;
    // Sent to the root window with these masks, which is where a window manager listens for such
    // requests.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // xcb buffers its requests, so without the flush this one could wait unsent.
    xcb_flush(connection);
}

} // namespace

quint32 startupIdTime(const QString& startupId)
{
    // The last marker counts, as the text before it may contain the same letters:
    // "a_TIME_b_TIME4567" gives 4567.
    const qsizetype at = startupId.lastIndexOf(kTimeMarker);
    if (at < 0)
        return 0;
    bool ok = false;
    const quint32 time = startupId.mid(at + kTimeMarker.size()).toUInt(&ok);
    // Missing, non-numeric or too large digits all give 0, which activateWithToken takes as no
    // time.
    return ok ? time : 0;
}

void activateWithToken(QWidget* window, const ActivationToken& token)
{
    if (QGuiApplication::platformName() == QLatin1String("wayland") && !token.wayland.isEmpty()) {
        // Must be set before activateWindow(), since Qt's Wayland plugin takes the token from this
        // variable when it asks for activation.
        qputenv("XDG_ACTIVATION_TOKEN", token.wayland.toUtf8());
        window->raise();
        window->activateWindow();
        return;
    }
    const quint32 time = startupIdTime(token.x11);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || time == 0)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    RequestActiveWindow(x11->connection(), static_cast<xcb_window_t>(window->winId()), time);
}

} // namespace korvani
