#pragma once

#include "platform/ScopedOverride.h"

#include <QStringList>

#include <optional>

namespace korvani {

// The arguments after the program's own name, as the shell split them; Qt's
// own options (such as -platform) are already taken out.
QStringList programArguments();

// The folder of the program's own file, with its trailing separator.
QString programFolder();

// Tests give the program another command line while the guard lives.
std::optional<QStringList>& argumentsOverride();
class ArgumentsGuard : public ScopedOverride<std::optional<QStringList>> {
public:
    explicit ArgumentsGuard(QStringList arguments) : ScopedOverride(argumentsOverride(), std::move(arguments)) {}
};

} // namespace korvani
