#pragma once

#include <QByteArray>
#include <QString>

namespace korvani {

// Decodes a complete body in the named charset with ICU. Invalid bytes and a
// sequence cut off at the end become U+FFFD; a leading byte-order mark is
// dropped. "GB2312" means code page 936, as the pages that carry that name
// really use it. Raises SystemError("Unknown charset: NAME") for a name ICU does
// not know.
QString decodeWithCharset(const QByteArray& bytes, const QString& charset);

// The same text as UTF-8, byte for byte decodeWithCharset(...).toUtf8() and
// so always valid UTF-8. Code page 936 goes straight to UTF-8, without the
// UTF-16 text in between.
QByteArray decodeToUtf8WithCharset(const QByteArray& bytes, const QString& charset);

} // namespace korvani
