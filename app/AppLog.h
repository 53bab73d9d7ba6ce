#pragma once

#include "platform/StartupLog.h"

#include <QLoggingCategory>

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcPanes) // the browser panes: navigations, refused windows and schemes

} // namespace korvani
