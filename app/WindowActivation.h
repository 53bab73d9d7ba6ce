#pragma once

#include "handover/AddressMessage.h"

class QWidget;

namespace korvani {

// Brings the window to the front with the activation token of the launch
// that asked for it, so that a window manager that keeps programs from
// taking the focus lets this one: on Wayland the token goes where Qt's
// Wayland plugin reads it when a window is activated; on X11 the window asks
// for the focus itself with the time stamp of the launch's startup id.
// Without a token it does nothing: the usual raise follows anyway.
void activateWithToken(QWidget* window, const ActivationToken& token);

// The X server time a startup id names ("…_TIME<number>"); 0 when none.
quint32 startupIdTime(const QString& startupId);

} // namespace korvani
