#pragma once

#include <QLoggingCategory>

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcMpris) // the media player on the session bus: its name, refused calls

} // namespace korvani
