#include "platform/QuietChromium.h"

#include <QByteArray>
#include <QLoggingCategory>

namespace korvani {
namespace {

const QByteArray kFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
// Chromium's levels: 0 info, 1 warning, 2 error, 3 fatal. Its errors are
// about its own machinery; the program's failures reach the user through
// boxes and Qt's log, which this does not touch.
const QByteArray kLogLevelSwitch = "--log-level";
const QByteArray kLogLevel = "--log-level=3";
// The web engine's start-up report (GL type, sandbox) at info level.
const char* const kQuietRules = "qt.webenginecontext.info=false";

} // namespace

void quietChromium()
{
    QByteArray flags = qgetenv(kFlagsVariable.constData());
    if (!flags.contains(kLogLevelSwitch)) {
        flags = flags.isEmpty() ? kLogLevel : flags + ' ' + kLogLevel;
        qputenv(kFlagsVariable.constData(), flags);
    }
    // Rules set here rank below QT_LOGGING_RULES and logging configuration files.
    QLoggingCategory::setFilterRules(QString::fromLatin1(kQuietRules));
}

} // namespace korvani
