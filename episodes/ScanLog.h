#pragma once

#include <QLoggingCategory>

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcScan) // scans of a page: rows, cut rows, engine limits

} // namespace korvani
