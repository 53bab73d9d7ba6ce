/*
 * Defines the start-up logging category; its debug messages stay off by default.
 */
#include "platform/StartupLog.h"

namespace korvani {

Q_LOGGING_CATEGORY(lcStartup, "korvani.startup", QtInfoMsg)

} // namespace korvani
