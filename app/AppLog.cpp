#include "app/AppLog.h"

namespace korvani {

Q_LOGGING_CATEGORY(lcPanes, "korvani.panes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStartup, "korvani.startup", QtInfoMsg)

} // namespace korvani
