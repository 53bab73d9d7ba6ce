#pragma once
// The program's way to the web: fetch a page, decode its bytes, and cut a
// value out of text. All three are synchronous and keep no state.

#include <QByteArray>
#include <QString>

namespace korvani {

inline const QString kMethodGet = QStringLiteral("GET");

// Sends one request, waits for the whole response and returns its body
// decoded in `charset`. The status is not looked at: an error page is text
// like any other. Raises SystemError when the request cannot be made.
QString HttpRequestText(const QString& address, const QString& method, const QString& body,
                        const QString& charset);

// The complete body decoded in the named charset.
QString DecodeBytes(const QByteArray& bytes, const QString& charset);

// The same text as UTF-8: byte for byte DecodeBytes(bytes, charset).toUtf8(),
// so always valid UTF-8, without building the UTF-16 text for GB2312.
QByteArray DecodeBytesToUtf8(const QByteArray& bytes, const QString& charset);

// The text after the first `start` up to the next `end`, where an `end` that
// directly follows `start` does not count. Positions follow the rules the
// program has always used, so a missing start marker still yields text from
// the marker's length onwards. Never fails.
QString TextBetween(const QString& text, const QString& start, const QString& end);

} // namespace korvani
