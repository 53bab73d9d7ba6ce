#pragma once
// Where the running window listens for hand-overs: a socket and its lock
// file in a folder only this user can reach: $XDG_RUNTIME_DIR, else a folder
// of the user's own under the temporary folder that is checked before use.
// Without such a folder there are no hand-overs: both paths are empty.

#include <QString>

namespace korvani {

QString handoverSocketPath();
QString handoverLockPath();

// Whether a live process holds the window's lock: a window that may still be
// starting. A lock file naming some other live process is not held.
bool windowLockIsHeld();

} // namespace korvani
