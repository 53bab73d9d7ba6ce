#include "episodes/AddressRules.h"

#include "common/Constants.h"

namespace korvani {

AddressVerdict CheckAddress(const QString& address)
{
    if (address.isEmpty())
        return AddressVerdict::Empty;
    if (!EndsWithHtml(address) && !EndsWithSlash(address))
        return AddressVerdict::BadForm;
    return AddressVerdict::Accepted;
}

bool EndsWithHtml(const QString& address)
{
    return address.endsWith(QLatin1String("html"), Qt::CaseSensitive);
}

bool EndsWithSlash(const QString& address)
{
    return address.endsWith(QLatin1Char('/'));
}

bool WantsKwScan(const QString& address)
{
    return address.contains(QLatin1String("listplay"), Qt::CaseSensitive) ||
           address.contains(QLatin1String("albumplay"), Qt::CaseSensitive);
}

bool IsVideoLink(const QString& address)
{
    for (const QString& marker : kVideoLinkMarkers) {
        if (address.contains(marker, Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace korvani
