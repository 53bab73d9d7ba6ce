#include "episodes/AddressRules.h"


namespace korvani {
namespace {

const QLatin1String kHtmlEnding("html");
const QLatin1Char kSlashEnding('/');
const QLatin1String kListPlayMarker("listplay");
const QLatin1String kAlbumPlayMarker("albumplay");
const QLatin1String kProgramsMarker("programs");

} // namespace

const QStringList kVideoLinkMarkers = {kAlbumPlayMarker, kProgramsMarker, kListPlayMarker};

AddressVerdict checkAddress(const QString& address)
{
    if (address.isEmpty())
        return AddressVerdict::Empty;
    if (!endsWithHtml(address) && !endsWithSlash(address))
        return AddressVerdict::BadForm;
    return AddressVerdict::Accepted;
}

bool endsWithHtml(const QString& address)
{
    return address.endsWith(kHtmlEnding, Qt::CaseSensitive);
}

bool endsWithSlash(const QString& address)
{
    return address.endsWith(kSlashEnding);
}

bool wantsKwScan(const QString& address)
{
    return address.contains(kListPlayMarker, Qt::CaseSensitive) || address.contains(kAlbumPlayMarker, Qt::CaseSensitive);
}

bool isVideoLink(const QString& address)
{
    for (const QString& marker : kVideoLinkMarkers) {
        if (address.contains(marker, Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace korvani
