#include "web/HttpTransport.h"

#include "common/SystemError.h"
#include "web/CurlTransfer.h"
#include "web/WebLog.h"

#include <QElapsedTimer>

namespace korvani {

TransportLimits& defaultTransportLimits()
{
    static TransportLimits limits;
    return limits;
}

QByteArray fetchBody(const QString& address, const QString& method, const QString& body,
                     const TransportLimits& limits)
{
    CurlTransfer transfer(address, method, body, limits);
    QElapsedTimer timer;
    timer.start();
    transfer.markStarted();
    const QString failure = transfer.failureText(curl_easy_perform(transfer.handle()));
    if (!failure.isEmpty())
        throw SystemError(failure);
    QByteArray bytes = transfer.takeBody();
    qCDebug(lcFetch).noquote() << "fetched" << address << bytes.size() << "bytes in" << timer.elapsed() << "ms";
    return bytes;
}

} // namespace korvani
