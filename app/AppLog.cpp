/*
 * Defines the panes' log category; its debug messages are off by default.
 */
#include "app/AppLog.h"

namespace korvani {

Q_LOGGING_CATEGORY(lcPanes, "korvani.panes", QtInfoMsg)

} // namespace korvani
