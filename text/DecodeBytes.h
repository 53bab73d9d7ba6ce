#pragma once

#include <QByteArray>
#include <QString>

namespace korvani {

// The complete body decoded in the named charset.
QString DecodeBytes(const QByteArray& bytes, const QString& charset);

} // namespace korvani
