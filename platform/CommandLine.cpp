/*
 * Gets the program's arguments and folder from Qt, which needs the application object for both; an
 * override, when set, replaces the arguments.
 */
#include "platform/CommandLine.h"

#include <QCoreApplication>
#include <QDir>

namespace korvani {

std::optional<QStringList>& argumentsOverride()
{
    // Empty until a guard sets it, and shared by all callers.
    static std::optional<QStringList> arguments;
    return arguments;
}

QStringList programArguments()
{
    if (argumentsOverride())
        return *argumentsOverride();
    return QCoreApplication::arguments().mid(1);
}

QString programFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

} // namespace korvani
