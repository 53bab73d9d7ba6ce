/*
 * Runs the charset decoders under a timer and logs input size, charset, output size and elapsed
 * milliseconds at debug level; the decoded result is returned unchanged.
 */
#include "text/DecodeBytes.h"

#include "text/CharsetDecoder.h"
#include "text/DecodeLog.h"

#include <QElapsedTimer>

namespace korvani {

QString DecodeBytes(const QByteArray& bytes, const QString& charset)
{
    QElapsedTimer clock;
    clock.start();
    // An unknown charset throws SystemError here, so such a call leaves no log line.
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

} // namespace korvani
