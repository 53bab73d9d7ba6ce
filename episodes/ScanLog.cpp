/*
 * Defines the scans' log category, with debug messages off by default.
 */
#include "episodes/ScanLog.h"

namespace korvani {

Q_LOGGING_CATEGORY(lcScan, "korvani.scan", QtInfoMsg)

} // namespace korvani
