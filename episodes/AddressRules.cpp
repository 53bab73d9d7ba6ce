/*
 * Classifies the address text by suffix and substring tests; nothing here parses a URL.
 * checkAddress accepts text with either ending, and the same ending tests, together with
 * wantsKwScan, pick the scans that scanPage runs. isVideoLink looks for a wider set of markers.
 */
#include "episodes/AddressRules.h"

#include "common/Hosts.h"


namespace korvani {
namespace {

// The ending has no dot, so "a.shtml" passes as well as "a.html".
const QLatin1String kHtmlEnding("html");
const QLatin1Char kSlashEnding('/');
const QLatin1String kListPlayMarker("listplay");
const QLatin1String kAlbumPlayMarker("albumplay");
const QLatin1String kProgramsMarker("programs");

} // namespace

const QString kEmptyAddressMessage = QStringLiteral("请输入播放器地址");
const QString kAddressFormatMessage =
    QStringLiteral("请输入正确格式播放地址 例:\r\n剧集地址:http://") + kMainHost +
    QStringLiteral("/albumplay/FgpMiUUsazU.html\r\n单页地址:http://") + kMainHost +
    QStringLiteral("/programs/view/8CM7kuR4cG8/\r\nKorvani单地址:http://") + kMainHost +
    QStringLiteral("/listplay/pxNEvm7DBls.html");

const QStringList kVideoLinkMarkers = {kAlbumPlayMarker, kProgramsMarker, kListPlayMarker};

AddressVerdict checkAddress(const QString& address)
{
    // Tested first: an empty address has neither ending and would otherwise come out as BadForm.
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
    // Independent of the ending: "/albumplay/x.html" gets the title scan and then the kw scan.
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
