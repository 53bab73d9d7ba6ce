#include "watch/PlaybackSettings.h"

#include <QSettings>
#include <QStandardPaths>

#include <utility>

namespace korvani {
namespace {

const QString kNextEpisodeKey = QStringLiteral("Playback/NextEpisodePlaysByItself");
const QString kStillWatchingKey = QStringLiteral("Playback/AskWhetherStillWatching");
const QString kOneRowKey = QStringLiteral("List/OneRowPerEpisode");

} // namespace

QString PlaybackSettings::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

PlaybackSettings::PlaybackSettings(QString path) : m_path(std::move(path))
{
    const QSettings settings(m_path, QSettings::IniFormat);
    m_autoNext = settings.value(kNextEpisodeKey, true).toBool();
    m_askStillWatching = settings.value(kStillWatchingKey, true).toBool();
    m_oneRowPerEpisode = settings.value(kOneRowKey, false).toBool();
}

void PlaybackSettings::setAutoNext(bool on)
{
    m_autoNext = on;
    write(kNextEpisodeKey, on);
}

void PlaybackSettings::setAskStillWatching(bool on)
{
    m_askStillWatching = on;
    write(kStillWatchingKey, on);
}

void PlaybackSettings::setOneRowPerEpisode(bool on)
{
    m_oneRowPerEpisode = on;
    write(kOneRowKey, on);
}

void PlaybackSettings::write(const QString& key, bool on)
{
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(key, on);
    settings.sync();
}

} // namespace korvani
