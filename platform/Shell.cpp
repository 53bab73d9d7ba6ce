#include "platform/Shell.h"

#include "handover/WebAddress.h"

#include <QDesktopServices>

namespace korvani {
BrowserOpener& currentBrowserOpener()
{
    static BrowserOpener opener;
    return opener;
}

bool OpenInBrowser(const QString& address)
{
    if (!IsWebAddress(address))
        return false;
    return OpenInBrowser(QUrl(address, QUrl::StrictMode));
}

bool OpenInBrowser(const QUrl& url)
{
    if (!IsWebAddress(url))
        return false;
    if (currentBrowserOpener())
        currentBrowserOpener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

} // namespace korvani
