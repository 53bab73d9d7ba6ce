/*
 * Defines the fetch log category, with debug messages off by default.
 */
#include "web/WebLog.h"

namespace korvani {

Q_LOGGING_CATEGORY(lcFetch, "korvani.fetch", QtInfoMsg)

} // namespace korvani
