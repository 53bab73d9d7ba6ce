#include "web/WebPas.h"

#include "web/HttpTransport.h"
#include "web/WebLog.h"

#include <QElapsedTimer>

namespace korvani {

QString HttpRequestText(const QString& address, const QString& method, const QString& body,
                        const QString& charset)
{
    QElapsedTimer clock;
    clock.start();
    // A failure is logged where it is decided, by the transfer.
    const QByteArray bytes = fetchBody(address, method, body);
    qCDebug(lcFetch) << method << address << bytes.size() << "bytes in" << clock.elapsed() << "ms";
    return DecodeBytes(bytes, charset);
}

} // namespace korvani
