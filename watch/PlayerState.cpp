#include "watch/PlayerState.h"

#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvani {

PlayerState::PlayerState(MonotonicClock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {}

void PlayerState::startEpisode()
{
    m_hasEpisode = true;
    m_video = VideoState();
    m_reportedAt.reset();
    m_stopped = false;
}

void PlayerState::report(const VideoState& state)
{
    m_video = state;
    m_reportedAt = m_clock();
    if (!state.paused)
        m_stopped = false;
}

std::optional<qint64> PlayerState::reportAgeMs() const
{
    if (!m_reportedAt)
        return std::nullopt;
    return m_clock() - *m_reportedAt;
}

qint64 PlayerState::positionNow() const
{
    qint64 position = m_video.positionMs;
    if (!m_video.paused && m_reportedAt)
        position += qRound64(double(*reportAgeMs()) * m_video.rate);
    return m_video.durationMs >= 0 ? std::min(position, m_video.durationMs) : position;
}

void PlayerState::command(VideoCommand::Kind kind, double value)
{
    if (m_hasEpisode)
        Q_EMIT commanded({kind, value});
}

void PlayerState::play()
{
    command(VideoCommand::Play);
}

void PlayerState::pause()
{
    command(VideoCommand::Pause);
}

void PlayerState::playOrPause()
{
    command(m_video.paused ? VideoCommand::Play : VideoCommand::Pause);
}

void PlayerState::stop()
{
    if (!m_hasEpisode)
        return;
    command(VideoCommand::Pause);
    command(VideoCommand::Seek, 0);
    m_stopped = true;
    Q_EMIT stoppedChanged();
}

void PlayerState::seekBy(qint64 offsetMs)
{
    if (!m_hasEpisode)
        return;
    // An offset comes from outside (a D-Bus client): held, not overflowed.
    qint64 to = 0;
    if (qAddOverflow(positionNow(), offsetMs, &to))
        to = offsetMs > 0 ? std::numeric_limits<qint64>::max() : 0;
    if (m_video.durationMs >= 0 && to > m_video.durationMs) {
        Q_EMIT seekedPastEnd();
        return;
    }
    command(VideoCommand::Seek, double(std::max<qint64>(to, 0)));
}

void PlayerState::setPosition(qint64 positionMs)
{
    if (positionMs < 0 || m_video.durationMs < 0 || positionMs > m_video.durationMs)
        return;
    command(VideoCommand::Seek, double(positionMs));
}

void PlayerState::setRate(double rate)
{
    if (rate == 0) {
        pause();
        return;
    }
    if (!(rate >= kMinimumRate && rate <= kMaximumRate))
        return;
    command(VideoCommand::Rate, rate);
}

void PlayerState::setVolume(double volume)
{
    if (std::isnan(volume))
        return;
    command(VideoCommand::Volume, std::clamp(volume, 0.0, 1.0));
}

} // namespace korvani
