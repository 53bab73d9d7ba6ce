#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>

namespace korvani {

// What a single request may cost before it is given up.
struct TransportLimits {
    std::chrono::seconds connectTimeout{60};
    // The transfer is abandoned when it moves less than one byte per second
    // for this long.
    std::chrono::seconds stallTime{30};
    // The whole request, redirects included, however steadily the server
    // trickles: a slow peer cannot hold a load for ever.
    std::chrono::milliseconds deadline{std::chrono::seconds(120)};
    long maxRedirects = 10;
    std::int64_t maxBodyBytes = std::int64_t{64} * 1024 * 1024;
};

// The limits every fetch of the program uses unless a test replaces them.
TransportLimits& defaultTransportLimits();

// One synchronous HTTP(S) request, made on the fetch thread while the caller
// waits (never call it there); returns the complete response body, whatever
// the status. Raises SystemError with a Chinese message naming the address
// and the cause on failure, and logs Qt's own text.
QByteArray fetchBody(const QString& address, const QString& method, const QString& body,
                     const TransportLimits& limits = defaultTransportLimits());

} // namespace korvani
