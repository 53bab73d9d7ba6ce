#pragma once
// Synchronous access to the web for the tools: fetch a page and decode it.
// The window fetches through FetchJob, off its thread; both share the same
// request set-up, limits and failure texts. The two text helpers come with
// this header, as they always have.

#include "text/DecodeBytes.h"
#include "text/TextBetween.h"

#include <QString>

namespace korvani {

inline const QString kMethodGet = QStringLiteral("GET");

// Sends one request, waits for the whole response and returns its body
// decoded in `charset`. The status is not looked at: an error page is text
// like any other. Raises SystemError when the request cannot be made.
QString HttpRequestText(const QString& address, const QString& method, const QString& body,
                        const QString& charset);

} // namespace korvani
