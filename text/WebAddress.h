#pragma once

#include <QString>
#include <QUrl>

namespace korvani {

// An absolute http or https address with a host: the only kind the program
// fetches, hands to the user's browser, or lets a remote page send a pane to.
bool isWebAddress(const QString& address);
bool isWebAddress(const QUrl& url);

// Whether an address may be fetched as it stands: it names http or https
// itself (nothing is left to the transport to guess) and holds no character that
// would change on its way to the request line: no NUL or other control
// character, no line or paragraph separator, no lone surrogate.
bool isFetchableAddress(const QString& address);

} // namespace korvani
