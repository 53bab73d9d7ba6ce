#pragma once

#include <QLoggingCategory>

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcPanes)   // the browser panes: navigations, refused windows and schemes
Q_DECLARE_LOGGING_CATEGORY(lcStartup) // the show-time tasks

} // namespace korvani
