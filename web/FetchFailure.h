#pragma once

#include <QString>

namespace korvani {

// Why a fetch failed, in the terms a user can act on.
enum class FetchFailureKind {
    CannotStart,       // no request could be set up (out of memory, no fetch thread)
    BadAddress,
    RefusedScheme,     // anything but http and https, also as a redirect's target
    CannotResolveHost,
    CannotResolveProxy,
    CannotConnect,
    SecureConnection,
    TimedOut,          // no connection in time, or no progress for too long
    PastDeadline,      // the whole request took longer than its overall limit
    TooManyRedirects,
    TooLarge,
    NothingReceived,
    CutOff,            // the connection broke off before the body was complete
    Other,
};

// The Chinese message shown for a failed fetch of `address`. `detail` fills
// the kinds that need a figure: the size cap (TooLarge), the redirect limit
// (TooManyRedirects), the overall limit (PastDeadline), Qt's error number (Other). No final full stop: the
// exception handler adds it.
QString fetchFailureMessage(FetchFailureKind kind, const QString& address, const QString& detail = QString());
// The cause alone, without the address: "只能打开 http 和 https 地址" and the like.
QString fetchFailureCause(FetchFailureKind kind);

} // namespace korvani
