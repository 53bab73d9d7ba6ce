#pragma once
// The program's name and version, as the window, its boxes and the update
// check show and compare them.

#include <QString>

namespace korvani {

inline const QString kApplicationTitle = QStringLiteral("Korvani");
inline const QString kVersion = QStringLiteral("1.1");

} // namespace korvani
