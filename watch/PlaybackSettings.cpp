#include "watch/PlaybackSettings.h"

#include "files/SettingsFile.h"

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

PlaybackSettings::PlaybackSettings(QString path) : m_file(std::make_unique<SettingsFile>(std::move(path)))
{
    m_autoNext = m_file->boolean(kNextEpisodeKey).value_or(true);
    m_askStillWatching = m_file->boolean(kStillWatchingKey).value_or(true);
    m_oneRowPerEpisode = m_file->boolean(kOneRowKey).value_or(false);
}

PlaybackSettings::~PlaybackSettings() = default;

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
    // A file that cannot be used is left as it is: the choice holds for this run.
    m_file->setBoolean(key, on);
}

} // namespace korvani
