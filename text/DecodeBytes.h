#pragma once

#include <QByteArray>
#include <QString>

namespace korvani {

// The complete body decoded in the named charset.
QString DecodeBytes(const QByteArray& bytes, const QString& charset);

// The same text as UTF-8: byte for byte DecodeBytes(bytes, charset).toUtf8(),
// so always valid UTF-8, without building the UTF-16 text for GB2312.
QByteArray DecodeBytesToUtf8(const QByteArray& bytes, const QString& charset);

} // namespace korvani
