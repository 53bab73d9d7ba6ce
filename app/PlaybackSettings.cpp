/*
 * Keeps one on/off choice in an INI file, building a QSettings on the same path for each read and
 * write so that both meet in the file.
 */
#include "app/PlaybackSettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace korvani {
namespace {

const QString kNextEpisodeKey = QStringLiteral("Playback/NextEpisodePlaysByItself");

} // namespace

QString playbackSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

bool nextEpisodePlaysByItself()
{
    // A missing file or key reads as true.
    return QSettings(playbackSettingsPath(), QSettings::IniFormat).value(kNextEpisodeKey, true).toBool();
}

void setNextEpisodePlaysByItself(bool on)
{
    QSettings settings(playbackSettingsPath(), QSettings::IniFormat);
    settings.setValue(kNextEpisodeKey, on);
    settings.sync();
}

} // namespace korvani
