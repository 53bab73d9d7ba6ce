#include "follow/FollowSettings.h"

#include "follow/FollowSchedule.h"

#include <QSettings>

#include <algorithm>

namespace korvani {
namespace {

const QString kIntervalKey = QStringLiteral("Follow/CheckIntervalMinutes");
const QString kNotifyKey = QStringLiteral("Follow/NotifyNewEpisodes");
constexpr qint64 kMinuteMs = 60 * 1000;

} // namespace

FollowSettings::FollowSettings(QString path) : m_path(std::move(path))
{
    const QSettings settings(m_path, QSettings::IniFormat);
    bool ok = false;
    const qint64 minutes = settings.value(kIntervalKey).toLongLong(&ok);
    // Out of range or not a number: the nearest bound, or the default.
    m_intervalMs = ok ? std::clamp(minutes, FollowSchedule::kMinimumGapMs / kMinuteMs,
                                   FollowSchedule::kMaximumWaitMs / kMinuteMs) * kMinuteMs
                      : FollowSchedule::kDefaultIntervalMs;
    m_notify = settings.value(kNotifyKey, true).toBool();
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
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(kNotifyKey, on);
    settings.sync();
}

} // namespace korvani
