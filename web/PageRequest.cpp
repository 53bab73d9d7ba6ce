#include "web/PageRequest.h"

#include "web/HttpTransport.h"

namespace korvani {

QString HttpRequestText(const QString& address, const QString& method, const QString& body,
                        const QString& charset)
{
    // The transport logs the fetch and any failure, once.
    return DecodeBytes(fetchBody(address, method, body), charset);
}

} // namespace korvani
