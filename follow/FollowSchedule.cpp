/*
 * Keeps a due time and a wait for each address and works out from them which check may start, and
 * when. Nothing here runs by itself: events move the due times or set flags, untilDue() weighs
 * them, and take() begins the earliest entry. That entry stays the running one until finished() or
 * interrupted() is called with the same address. Until then take() gives nothing, so a check it
 * has begun needs one of the two calls, even when the series was removed meanwhile.
 */
#include "follow/FollowSchedule.h"

#include <algorithm>

namespace korvani {

FollowSchedule::FollowSchedule(MonotonicClock clock, qint64 intervalMs) : m_clock(std::move(clock))
{
    setInterval(intervalMs);
}

void FollowSchedule::setInterval(qint64 intervalMs)
{
    // Entries keep the wait and due time they have; a new interval reaches them with their next
    // good check.
    m_intervalMs = std::clamp(intervalMs, kMinimumGapMs, kMaximumWaitMs);
}

FollowSchedule::Entry* FollowSchedule::find(const QString& address)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const Entry& entry) { return entry.address == address; });
    return found == m_entries.end() ? nullptr : &*found;
}

void FollowSchedule::startUpEnded()
{
    if (m_started)
        return;
    m_started = true;
    // Whatever time went by before, the first round begins now.
    const qint64 now = m_clock();
    for (Entry& entry : m_entries)
        entry.dueMs = now;
}

void FollowSchedule::setLoadRunning(bool running)
{
    m_loadRunning = running;
}

void FollowSchedule::add(const QString& address)
{
    if (address.isEmpty() || find(address))
        return;
    m_entries.push_back(Entry{address, m_clock(), m_intervalMs});
}

void FollowSchedule::remove(const QString& address)
{
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.address == address; });
}

void FollowSchedule::checkNow(const QString& address)
{
    if (Entry* entry = find(address))
        entry->dueMs = m_clock();
}

const FollowSchedule::Entry* FollowSchedule::earliest() const
{
    const Entry* first = nullptr;
    for (const Entry& entry : m_entries) {
        if (!first || entry.dueMs < first->dueMs)
            first = &entry;
    }
    return first;
}

std::optional<qint64> FollowSchedule::untilDue() const
{
    const Entry* next = earliest();
    if (!m_started || m_loadRunning || checking() || !next)
        return std::nullopt;
    qint64 start = next->dueMs;
    // The gap counts from the last start, not its end: after a start at 100 s, an entry due at 110
    // s may begin at 160 s.
    if (m_lastStartMs)
        start = std::max(start, *m_lastStartMs + kMinimumGapMs);
    return std::max<qint64>(0, start - m_clock());
}

std::optional<QString> FollowSchedule::take()
{
    const std::optional<qint64> until = untilDue();
    if (!until || *until > 0)
        return std::nullopt;
    m_running = earliest()->address;
    m_lastStartMs = m_clock();
    return m_running;
}

void FollowSchedule::finished(const QString& address, bool ok)
{
    if (address != m_running)
        return;
    m_running.clear();
    Entry* entry = find(address);
    if (!entry) // unfollowed while it was fetched
        return;
    // With the 2-hour default, failures in a row give waits of 4, 8, 16 and then 24 hours, as 32
    // is over the cap; one good check brings back 2.
    entry->waitMs = ok ? m_intervalMs : std::min(entry->waitMs * 2, kMaximumWaitMs);
    entry->dueMs = m_clock() + entry->waitMs;
}

void FollowSchedule::interrupted(const QString& address)
{
    if (address != m_running)
        return;
    m_running.clear();
    // The start of the called-off check still counts in m_lastStartMs, so the repeat also keeps
    // the minimum gap from it.
    if (Entry* entry = find(address))
        entry->dueMs = m_clock();
}

qint64 FollowSchedule::waitOf(const QString& address) const
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const Entry& entry) { return entry.address == address; });
    return found == m_entries.cend() ? 0 : found->waitMs;
}

} // namespace korvani
