/*
 * Accepts an address only when it parses strictly, names a host and has the scheme http or https.
 */
#include "text/WebAddress.h"

#include <QUrl>

namespace korvani {

bool isWebAddress(const QString& address)
{
    return isWebAddress(QUrl(address, QUrl::StrictMode));
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace korvani
