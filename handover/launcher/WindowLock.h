#pragma once
// The running window's lock file, read with the C library alone: the launcher
// asks it before loading anything else, the hand-over library through it too.

namespace korvani {

// Its name in the hand-over folder.
inline constexpr char kWindowLockName[] = "korvani.lock";

enum class WindowLock {
    None,     // never made here: no window ever ran
    Free,     // left by a window that has gone
    Held,     // a window runs: it holds an flock on the file for its whole life
    Unknown,  // there but not readable
};

WindowLock windowLockAt(const char* path);

} // namespace korvani
