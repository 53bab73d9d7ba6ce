#pragma once

#include "platform/ScopedOverride.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace korvani {

// "Open this address in the user's web browser". Only http and https
// addresses are handed over, as one argument that no shell interprets;
// anything else is not opened. Returns whether the address was handed over;
// callers do not look at the result beyond that.
bool openInBrowser(const QString& address);
bool openInBrowser(const QUrl& url);

using BrowserOpener = std::function<void(const QUrl&)>;
BrowserOpener& currentBrowserOpener();

// Tests replace the desktop's opener for as long as the guard lives.
class BrowserOpenerGuard : public ScopedOverride<BrowserOpener> {
public:
    explicit BrowserOpenerGuard(BrowserOpener opener) : ScopedOverride(currentBrowserOpener(), std::move(opener)) {}
};

} // namespace korvani
