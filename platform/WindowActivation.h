#pragma once

#include "handover/AddressMessage.h"

#include <QPointer>

class QWidget;

namespace korvani {

// Brings the window to the front when a launch hands something over, the way
// a window manager that keeps programs from taking the focus accepts: with
// the launch's activation token where there is one, and otherwise asking the
// window manager with the window's own last user time (or, with none, only
// marking it as wanting attention), so that a launch in the background is
// shown as wanting attention rather than taking the focus from the window
// the user works in.
// - Wayland: the token goes where Qt's Wayland plugin reads it when a window
//   is activated.
// - X11: the window asks for the focus through _NET_ACTIVE_WINDOW with the
//   time stamp of the launch's startup id, never by setting the input focus
//   itself; without a window manager that takes such requests, it takes the
//   focus as Qt does.
class WindowActivation {
public:
    explicit WindowActivation(QWidget* window);

    // The token of the launch whose hand-over comes next; kept until the
    // window comes to the front (a hand-over may wait for start-up).
    void keepToken(const ActivationToken& token);
    void bringToFront();

private:
    QPointer<QWidget> m_window;
    ActivationToken m_token;
};

// The X server time a startup id names ("…_TIME<number>"); 0 when none.
quint32 startupIdTime(const QString& startupId);

} // namespace korvani
