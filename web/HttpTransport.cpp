/*
 * Runs a blocking request through the transport the loader finds and turns any failure text it
 * reports back into a SystemError.
 */
#include "web/HttpTransport.h"

#include "common/SystemError.h"
#include "web/FetchFailure.h"
#include "web/TransportLoader.h"

namespace korvani {

// Hands out the shared object itself, so a change made through it reaches later requests that take
// the default.
TransportLimits& defaultTransportLimits()
{
    static TransportLimits limits;
    return limits;
}

QByteArray fetchBody(const QString& address, const QString& method, const QString& body,
                     const TransportLimits& limits)
{
    const TransportEntry* const transport = transportEntry(nullptr);
    if (!transport)
        throw SystemError(fetchFailureMessage(FetchFailureKind::CannotStart, address));
    TransferResult result = transport->fetch(address, method, body, limits);
    if (!result.failure.isEmpty())
        throw SystemError(result.failure);
    return std::move(result.body);
}

} // namespace korvani
