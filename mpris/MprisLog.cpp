/*
 * Defines the log category, which drops debug lines unless logging rules enable them.
 */
#include "mpris/MprisLog.h"

namespace korvani {

Q_LOGGING_CATEGORY(lcMpris, "korvani.mpris", QtInfoMsg)

} // namespace korvani
