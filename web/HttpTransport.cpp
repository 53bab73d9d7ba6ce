/*
 * Blocks the caller on the shared fetch worker, then turns its result into a returned body or a
 * thrown SystemError.
 */
#include "web/HttpTransport.h"

#include "common/SystemError.h"
#include "web/FetchWorker.h"

namespace korvani {

TransportLimits& defaultTransportLimits()
{
    static TransportLimits limits;
    return limits;
}

QByteArray fetchBody(const QString& address, const QString& method, const QString& body,
                     const TransportLimits& limits)
{
    TransferResult result = FetchWorker::instance()->fetch(address, method, body, limits);
    if (!result.failure.isEmpty())
        throw SystemError(result.failure);
    // A local's member is copied on return unless moved explicitly.
    return std::move(result.body);
}

} // namespace korvani
