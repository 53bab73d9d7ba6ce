#pragma once
// Where the running window listens for hand-overs: a socket and its lock
// file in the user's runtime folder ($XDG_RUNTIME_DIR), which only the user
// can reach.

#include <QString>

namespace korvani {

QString handoverSocketPath();
QString handoverLockPath();

// Whether a live process holds the lock: a window that may still be starting.
bool windowLockIsHeld();

} // namespace korvani
