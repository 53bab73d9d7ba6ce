#include "platform/Shell.h"

#include <QDesktopServices>

namespace korvani {
BrowserOpener& currentBrowserOpener()
{
    static BrowserOpener opener;
    return opener;
}

bool OpenInBrowser(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (currentBrowserOpener())
        currentBrowserOpener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

} // namespace korvani
