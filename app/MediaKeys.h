#pragma once

class QWidget;

namespace korvani {

class WatchSession;

// The keys that drive what plays, each one of the session's ways in, as the
// desktop's media controls drive it: Ctrl+Right / Ctrl+Left step to the next
// or previous episode (from the row selected, else the one playing), and a
// keyboard's Play, Pause, Play/Pause, Stop, Next and Previous keys, pressed
// in the window where no desktop daemon takes them first, do what the MPRIS
// methods of those names do. The media keys also work in the full-screen
// video's window.
void installMediaKeys(QWidget& window, WatchSession& session);

} // namespace korvani
