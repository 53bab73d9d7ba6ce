#pragma once
// Logging categories of the web room. Turn them on with, for example,
// QT_LOGGING_RULES="korvani.*.debug=true".

#include <QLoggingCategory>

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcFetch)  // requests, sizes, times, failures

} // namespace korvani
