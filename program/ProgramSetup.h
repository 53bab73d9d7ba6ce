#pragma once
// What the window program sets up around its objects, before and after the
// application object exists.

namespace korvani {

// Before QApplication: limits, and what Chromium reads from the environment.
void prepareProcess();
// After it: the panes' renderer, names, translations, style and icon.
void prepareApplication();

} // namespace korvani
