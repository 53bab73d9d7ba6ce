#pragma once

#include <QLoggingCategory>

namespace korvani {

// The start-up: the show-time tasks and the hand-overs that wait for them.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

} // namespace korvani
