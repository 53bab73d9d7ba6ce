#pragma once

#include <QString>

namespace korvani {

// The address a command-line argument names. A korvani: link (as the desktop
// hands it over) names the text after its colon; when that text is an
// encoded http(s) address it is percent-decoded once. Anything else is the
// address itself. The usual address rules apply afterwards.
QString addressFromArgument(const QString& argument);

} // namespace korvani
