#pragma once
// The one setting the program remembers: whether the next episode plays by
// itself when one ends (on unless turned off). Kept in settings.ini in the
// user's configuration folder.

#include <QString>

namespace korvani {

bool nextEpisodePlaysByItself();
void setNextEpisodePlaysByItself(bool on);

QString playbackSettingsPath();

} // namespace korvani
