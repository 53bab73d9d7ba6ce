#pragma once

namespace korvani {

// Keeps the web engine's harmless complaints (GPU command buffers, a missing
// session bus, its start-up report) off the terminal while real errors stay
// visible: Chromium logs only fatal errors, and Qt's own categories keep their
// warnings. Whatever the user set in QTWEBENGINE_CHROMIUM_FLAGS or
// QT_LOGGING_RULES wins. Call before QApplication exists.
void quietChromium();

} // namespace korvani
