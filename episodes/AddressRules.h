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

// Whether an address may be fetched as it stands: it names http or https
// itself (nothing is left to libcurl to guess) and holds no character that
// would change on its way to the request line: no NUL or other control
// character, no line or paragraph separator, no lone surrogate.
bool isFetchableAddress(const QString& address);

bool endsWithHtml(const QString& address);   // series and playlist pages: title scan
bool endsWithSlash(const QString& address);  // single pages: link scan
bool wantsKwScan(const QString& address);    // "listplay" or "albumplay" anywhere

// A channel page's new-window address that names a video: it holds one of
// these markers.
extern const QStringList kVideoLinkMarkers;
bool isVideoLink(const QString& address);

} // namespace korvani
