#include "watch/PlaybackSettings.h"

#include <QSettings>
#include <QStandardPaths>

#include <utility>

namespace korvani {
namespace {

const QString kNextEpisodeKey = QStringLiteral("Playback/NextEpisodePlaysByItself");

} // namespace

QString PlaybackSettings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

PlaybackSettings::PlaybackSettings(QString path) : m_path(std::move(path))
{
    m_autoNext = QSettings(m_path, QSettings::IniFormat).value(kNextEpisodeKey, true).toBool();
}

void PlaybackSettings::setAutoNext(bool on)
{
    m_autoNext = on;
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(kNextEpisodeKey, on);
    settings.sync();
}

} // namespace korvani
