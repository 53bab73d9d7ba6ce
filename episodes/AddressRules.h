#pragma once
// What the address box's text says about how a page is loaded and played.
// Every comparison is exact and case-sensitive; nothing is trimmed.

#include <QString>
#include <QStringList>

namespace korvani {

enum class AddressVerdict { Empty, BadForm, Accepted };

AddressVerdict checkAddress(const QString& address);

// What the user is told for an empty address and one of the wrong form.
extern const QString kEmptyAddressMessage;
extern const QString kAddressFormatMessage;

bool endsWithHtml(const QString& address);   // series and playlist pages: title scan
bool endsWithSlash(const QString& address);  // single pages: link scan
bool wantsKwScan(const QString& address);    // "listplay" or "albumplay" anywhere

// A channel page's new-window address that names a video: it holds one of
// these markers.
extern const QStringList kVideoLinkMarkers;
bool isVideoLink(const QString& address);

} // namespace korvani
