#pragma once
// What the address box's text says about how a page is loaded and played.
// Every comparison is exact and case-sensitive; nothing is trimmed.

#include <QString>
#include <QStringList>

namespace korvani {

enum class AddressVerdict { Empty, BadForm, Accepted };

AddressVerdict CheckAddress(const QString& address);

bool EndsWithHtml(const QString& address);   // series and playlist pages: title scan
bool EndsWithSlash(const QString& address);  // single pages: link scan
bool WantsKwScan(const QString& address);    // "listplay" or "albumplay" anywhere

// A channel page's new-window address that names a video: it holds one of
// these markers.
extern const QStringList kVideoLinkMarkers;
bool IsVideoLink(const QString& address);

} // namespace korvani
