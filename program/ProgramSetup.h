#pragma once
// What the window program sets up around its objects, before and after the
// application object exists.

#include <optional>

namespace korvani {

// Run by root, Chromium's sandbox cannot start and the renderer dies with a
// line of its own: before anything else, one line on standard error says
// what to set, and the program ends with 1. Nothing when it may go on.
std::optional<int> refuseRootWithoutSandboxSetting();

// Before QApplication: limits, and what Chromium reads from the environment.
void prepareProcess();
// After it: the panes' renderer, names, translations, style and icon.
void prepareApplication();

} // namespace korvani
