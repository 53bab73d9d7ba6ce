#pragma once

#include <QLoggingCategory>

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcDecode) // charset decoding

} // namespace korvani
