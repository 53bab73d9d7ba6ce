#include "web/WebPas.h"

#include "web/CharsetDecoder.h"
#include "web/HttpTransport.h"
#include "web/WebLog.h"

#include <QElapsedTimer>

namespace korvani {

QString HttpRequestText(const QString& address, const QString& method, const QString& body,
                        const QString& charset)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray bytes;
    try {
        bytes = fetchBody(address, method, body);
    } catch (const std::exception& error) {
        qCWarning(lcFetch) << method << address << "failed after" << clock.elapsed() << "ms:" << error.what();
        throw;
    }
    qCDebug(lcFetch) << method << address << bytes.size() << "bytes in" << clock.elapsed() << "ms";
    return DecodeBytes(bytes, charset);
}

QString DecodeBytes(const QByteArray& bytes, const QString& charset)
{
    QElapsedTimer clock;
    clock.start();
    QString text = decodeWithCharset(bytes, charset);
    qCDebug(lcDecode) << bytes.size() << "bytes of" << charset << "to" << text.size() << "characters in"
                      << clock.elapsed() << "ms";
    return text;
}

QByteArray DecodeBytesToUtf8(const QByteArray& bytes, const QString& charset)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray utf8 = decodeToUtf8WithCharset(bytes, charset);
    qCDebug(lcDecode) << bytes.size() << "bytes of" << charset << "to" << utf8.size() << "bytes of UTF-8 in"
                      << clock.elapsed() << "ms";
    return utf8;
}

QString TextBetween(const QString& text, const QString& start, const QString& end)
{
    // 1-based positions: p is where start begins (0 when absent), q the
    // first position after it, and the end marker is looked for from q + 1.
    const qsizetype found = text.indexOf(start);
    const qsizetype p = found < 0 ? 0 : found + 1;
    const qsizetype q = p + start.size();
    if (q < 1 || q >= text.size())
        return QString();
    const qsizetype e = text.indexOf(end, q) + 1; // searching from 0-based q is 1-based q + 1
    if (e == 0)
        return QString();
    return text.mid(q - 1, e - q);
}

} // namespace korvani
