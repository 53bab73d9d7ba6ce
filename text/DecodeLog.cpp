/*
 * Defines the decoding log category; QtInfoMsg keeps its debug lines off by default.
 */
#include "text/DecodeLog.h"

namespace korvani {

Q_LOGGING_CATEGORY(lcDecode, "korvani.decode", QtInfoMsg)

} // namespace korvani
