/*
 * Accepts an address only when it parses strictly as a valid http or https URL with a host.
 */
#include "handover/WebAddress.h"

#include <QUrl>

namespace korvani {

bool IsWebAddress(const QString& address)
{
    return IsWebAddress(QUrl(address, QUrl::StrictMode));
}

bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace korvani
