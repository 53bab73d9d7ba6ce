#include "web/WebLog.h"

namespace korvani {

Q_LOGGING_CATEGORY(lcFetch, "korvani.fetch", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDecode, "korvani.decode", QtInfoMsg)

} // namespace korvani
