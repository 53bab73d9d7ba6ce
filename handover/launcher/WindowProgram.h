#pragma once

#include <QString>

namespace korvani {

// The window program this launcher starts: beside it (a build folder), else
// where the installation puts it relative to the launcher's own folder.
// Empty when neither is there.
QString windowProgram();

} // namespace korvani
