#pragma once

#include <QString>

namespace korvani {

// Applies a visual style carried among the program's resources (":/styles/NAME.qss")
// to every window. When it is missing, says "Style 'NAME' not found" in an
// error box and leaves the default look; returns whether the style was applied.
bool trySetStyle(const QString& name);

} // namespace korvani
