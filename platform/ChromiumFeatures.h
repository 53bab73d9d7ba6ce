#pragma once

#include <QByteArray>

namespace korvani {

// Switches off Chromium's own media-session player for the panes (Chromium's
// HardwareMediaKeyHandling feature): it would show the desktop a second
// player for every video with sound, titled by the page, with no desktop
// entry and a Next that does nothing. Korvani's own player (MPRIS) stands in
// its place. Chromium still holds the screensaver off while a video plays.
// Flags the user set in QTWEBENGINE_CHROMIUM_FLAGS stay. Call before
// QApplication exists.
void switchOffChromiumMediaPlayer();

// `flags` (Chromium switches, as QTWEBENGINE_CHROMIUM_FLAGS holds them) with
// `feature` added to its --disable-features list. Chromium takes the last of
// repeated switches, so the feature joins the last list there is rather than
// a second switch that would hide the user's.
QByteArray withFeatureDisabled(const QByteArray& flags, const QByteArray& feature);

} // namespace korvani
