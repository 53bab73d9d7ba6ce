#include "handover/launcher/WindowProgram.h"

#include <QFileInfo>

namespace korvani {

QString windowProgram()
{
    // The launcher's own file, whatever name or link it was started by.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(self).absolutePath();
    for (const QString& candidate : {folder + QStringLiteral("/korvani-window"),
                                     folder + QLatin1Char('/') + QStringLiteral(KORVANI_WINDOW_FROM_BIN)}) {
        const QFileInfo program(candidate);
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return {};
}

} // namespace korvani
