#pragma once

#include <QStringList>

namespace korvani {

// A web browser starts its native-messaging hosts with the caller's origin
// (chrome-extension://ID/), or with the host manifest's path and the
// extension's id.
bool startedByBrowser(const QStringList& arguments);

// Reads one {"url": "…"} message from the browser, opens the address in
// Korvani and answers {"ok": true} or {"ok": false, "error": "…"}. Returns
// the exit status.
int runNativeMessagingHost(int input, int output);

} // namespace korvani
