#pragma once

#include <QString>
#include <QUrl>

namespace korvani {

// An absolute http or https address with a host: the only kind the program
// fetches, hands to the user's browser, or lets a remote page send a pane to.
bool isWebAddress(const QString& address);
bool isWebAddress(const QUrl& url);

} // namespace korvani
