/*
 * Passes an address to the installed opener, or else to the desktop, once isWebAddress() accepts
 * it.
 */
#include "platform/Shell.h"

#include "text/WebAddress.h"

#include <QDesktopServices>

namespace korvani {
BrowserOpener& currentBrowserOpener()
{
    static BrowserOpener opener;
    return opener;
}

bool openInBrowser(const QString& address)
{
    if (!isWebAddress(address))
        return false;
    // Strict parsing makes a malformed address invalid instead of repairing it; the other overload
    // then checks the parsed result.
    return openInBrowser(QUrl(address, QUrl::StrictMode));
}

bool openInBrowser(const QUrl& url)
{
    if (!isWebAddress(url))
        return false;
    if (currentBrowserOpener())
        currentBrowserOpener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

} // namespace korvani
