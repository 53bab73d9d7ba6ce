#include "follow/FollowSettings.h"

#include "files/SettingsFile.h"
#include "follow/FollowSchedule.h"

#include <algorithm>

namespace korvani {
namespace {

const QString kIntervalKey = QStringLiteral("Follow/CheckIntervalMinutes");
const QString kNotifyKey = QStringLiteral("Follow/NotifyNewEpisodes");
constexpr qint64 kMinuteMs = 60 * 1000;

} // namespace

FollowSettings::FollowSettings(QString path) : m_path(std::move(path))
{
    // Read as input, as every settings file is (plain texts only).
    const SettingsFile settings(m_path);
    bool ok = false;
    const qint64 minutes = settings.text(kIntervalKey).value_or(QString()).toLongLong(&ok);
    // Out of range or not a number: the nearest bound, or the default.
    m_intervalMs = ok ? std::clamp(minutes, FollowSchedule::kMinimumGapMs / kMinuteMs,
                                   FollowSchedule::kMaximumWaitMs / kMinuteMs) * kMinuteMs
                      : FollowSchedule::kDefaultIntervalMs;
    m_notify = settings.boolean(kNotifyKey).value_or(true);
}

FollowSettings FollowSettings::inMemory(qint64 intervalMs)
{
    FollowSettings settings;
    settings.m_intervalMs = intervalMs;
    return settings;
}

void FollowSettings::setNotify(bool on)
{
    m_notify = on;
    if (m_path.isEmpty())
        return;
    SettingsFile(m_path).setBoolean(kNotifyKey, on);
}

} // namespace korvani
