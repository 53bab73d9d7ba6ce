#pragma once

class QWidget;

namespace korvani {

class PlayerKeys;
class WatchSession;

// The keys that drive what plays, each one of the session's ways in, as the
// desktop's media controls drive it: Ctrl+Right / Ctrl+Left step to the next
// or previous episode (from the row selected, else the one playing), and a
// keyboard's Play (which toggles, as most keyboards have no other), Pause,
// Play/Pause, Stop, Next and Previous keys, pressed in the window where no
// desktop daemon takes them first, do what the MPRIS methods do, with the
// player's note. All of them also work in full screen and the small window.
void installMediaKeys(QWidget& window, WatchSession& session, PlayerKeys& player);

} // namespace korvani
