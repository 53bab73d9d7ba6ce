#include "platform/CommandLine.h"

#include <QCoreApplication>
#include <QDir>

namespace korvani {

std::optional<QStringList>& argumentsOverride()
{
    static std::optional<QStringList> arguments;
    return arguments;
}

QStringList ProgramArguments()
{
    if (argumentsOverride())
        return *argumentsOverride();
    return QCoreApplication::arguments().mid(1);
}

QString ProgramFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

} // namespace korvani
