#include "platform/Shell.h"

#include <QDesktopServices>

namespace korvani {
namespace {

BrowserOpenerGuard::Opener& currentOpener()
{
    static BrowserOpenerGuard::Opener opener;
    return opener;
}

} // namespace

bool OpenInBrowser(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (currentOpener())
        currentOpener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

BrowserOpenerGuard::BrowserOpenerGuard(Opener opener) : m_previous(std::move(currentOpener()))
{
    currentOpener() = std::move(opener);
}

BrowserOpenerGuard::~BrowserOpenerGuard()
{
    currentOpener() = std::move(m_previous);
}

} // namespace korvani
