/*
 * Keeps episodes, addresses, series settings and followed series in memory for reading, and passes
 * changes to a writer on a thread of its own. The first call that needs the history runs
 * finishOpening, which waits for the snapshot the writer read and fills the copies from it. A
 * recording method changes the copy first, then queues the change through send, which numbers it;
 * a result of 0 means nothing was sent. Without a usable file there is no writer: episodes and
 * addresses are then not recorded, while series settings and follows last for this run.
 */
#include "history/History.h"

#include "common/Product.h"
#include "history/HistoryWriter.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace korvani {

QString History::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + kApplicationTitle + QStringLiteral("/history.sqlite");
}

History::History(const QString& path, QObject* parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("history"));
    m_opening = new HistoryWriter(path);
    // The writer is made without a parent because an object with one cannot be moved to another
    // thread.
    m_opening->moveToThread(&m_thread);
    m_thread.start();
    // Read on the history's thread while the window is built; the first use
    // waits for it, if it is not in yet.
    std::promise<HistoryWriter::Snapshot> read;
    m_snapshot = read.get_future();
    // Queued, so open runs on the history's thread and this constructor returns at once. The
    // promise moves into the call, as it must outlive this scope.
    QMetaObject::invokeMethod(
        m_opening, [writer = m_opening, read = std::move(read)]() mutable { read.set_value(writer->open()); },
        Qt::QueuedConnection);
}

void History::finishOpening() const
{
    if (!m_opening)
        return;
    // The one wait: reading at most the bounded history, once, at start. The
    // history is read as it was when the program started, whoever asks first.
    auto* self = const_cast<History*>(this);
    // Emptied before the wait, so later calls return at once; the future below can be read only
    // once.
    HistoryWriter* writer = std::exchange(self->m_opening, nullptr);
    QElapsedTimer waited;
    waited.start();
    HistoryWriter::Snapshot snapshot = self->m_snapshot.get();
    qCDebug(lcHistory) << "history read; waited" << waited.elapsed() << "ms for it";
    self->m_openResult = snapshot.result;
    if (snapshot.result == HistoryDatabase::OpenResult::Unavailable) {
        // Blocking, so that close has run on the writer's own thread before that thread is told to
        // quit. Once the thread has ended, the writer can be deleted from here. m_writer is left
        // unset, which is how the other methods know there is no file.
        QMetaObject::invokeMethod(writer, [writer] { writer->close(); }, Qt::BlockingQueuedConnection);
        self->m_thread.quit();
        self->m_thread.wait();
        delete writer;
        return;
    }
    self->m_writer = writer;
    self->m_episodes = std::move(snapshot.episodes);
    self->m_addresses = std::move(snapshot.addresses);
    self->m_series = std::move(snapshot.series);
    self->m_followed = std::move(snapshot.followed);
    // Connected before any change can be sent, as send runs only after this method. The signal is
    // queued back to the thread this object lives on.
    connect(writer, &HistoryWriter::written, self, &History::written, Qt::QueuedConnection);
}

History::~History()
{
    // A history nobody used still has its read under way; it must be taken over before the writer
    // can be closed and deleted.
    finishOpening();
    if (!m_writer)
        return;
    // Runs behind the changes already queued, so those reach the writer before it closes. The call
    // blocks, and would deadlock if made from the history's own thread.
    QMetaObject::invokeMethod(m_writer, [writer = m_writer] { writer->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_writer;
}

void History::flush()
{
    finishOpening();
    // The commit waits its turn behind earlier changes, so on return each change sent before this
    // call has been added and the commit has run.
    if (m_writer)
        QMetaObject::invokeMethod(m_writer, [writer = m_writer] { writer->commit(); }, Qt::BlockingQueuedConnection);
}

const WatchedEpisode* History::episode(const QString& code) const
{
    finishOpening();
    const auto found = m_episodes.constFind(code);
    // Points into m_episodes, so use it before the next change to the history; recording or
    // trimming can leave it dangling.
    return found == m_episodes.cend() ? nullptr : &found.value();
}

const RecentAddress* History::recentAddress(const QString& address) const
{
    finishOpening();
    for (const RecentAddress& entry : m_addresses) {
        if (entry.address == address)
            return &entry;
    }
    return nullptr;
}

SeriesSettings History::series(const QString& albumAddress) const
{
    finishOpening();
    // An unknown series gives default settings, so a caller cannot tell it from one saved with
    // those values.
    return m_series.value(albumAddress);
}

const FollowedSeries* History::followedSeries(const QString& albumAddress) const
{
    finishOpening();
    for (const FollowedSeries& entry : m_followed) {
        if (entry.address == albumAddress)
            return &entry;
    }
    return nullptr;
}

quint64 History::follow(const FollowedSeries& entry)
{
    finishOpening();
    if (entry.address.isEmpty())
        return 0;
    FollowedSeries kept = entry;
    const auto found = std::find_if(m_followed.begin(), m_followed.end(),
                                    [&](const FollowedSeries& e) { return e.address == entry.address; });
    if (found != m_followed.end()) {
        // Following again replaces the entry in place but keeps its first date and its position in
        // the list.
        kept.followedAt = found->followedAt;
        *found = kept;
    } else {
        // A full list refuses a newcomer rather than dropping an older series. The caller gets 0,
        // the same as when there is no file.
        if (m_followed.size() >= HistoryDatabase::kFollowedLimit)
            return 0;
        kept.followedAt = stamp();
        m_followed.append(kept);
    }
    // Followed for this run even without a file.
    if (!m_writer)
        return 0;
    // The key is copied from kept before kept is moved away below. The change's own time stays 0,
    // since the date travels inside the followed entry.
    HistoryChange change{HistoryChange::Kind::Follow, kept.address, {}, 0, 0, false, 0};
    change.followed = std::move(kept);
    return send(std::move(change));
}

quint64 History::unfollow(const QString& albumAddress)
{
    finishOpening();
    // Removed from memory even without a file, as follow adds it there too. An address that was
    // not followed sends nothing.
    const auto removed = m_followed.removeIf([&](const FollowedSeries& e) { return e.address == albumAddress; });
    if (!m_writer || removed == 0)
        return 0;
    return send({HistoryChange::Kind::Unfollow, albumAddress, {}, 0, 0, false, 0});
}

quint64 History::send(HistoryChange change)
{
    // Raised before use, so that 0 stays free to mean that nothing was sent. Callers must have
    // checked m_writer.
    const quint64 sequence = ++m_sequence;
    // Logged before the change is moved into the queued call, which leaves it emptied. The test
    // spares building the text when nobody reads it.
    if (lcHistory().isDebugEnabled())
        logChange(change, sequence);
    // Queued calls to one object run in the order they were made, so the writer sees changes in
    // sequence order.
    QMetaObject::invokeMethod(
        m_writer, [writer = m_writer, change = std::move(change), sequence]() mutable { writer->add(std::move(change), sequence); },
        Qt::QueuedConnection);
    return sequence;
}

void History::logChange(const HistoryChange& change, quint64 sequence)
{
    QString what;
    switch (change.kind) {
    case HistoryChange::Kind::Position:
        what = QStringLiteral("%1 at %2 of %3 ms%4")
                   .arg(change.key)
                   .arg(change.positionMs)
                   .arg(change.durationMs)
                   .arg(change.finished ? QStringLiteral(" (finished)") : QString());
        break;
    case HistoryChange::Kind::Forget:
        what = QStringLiteral("%1 forgotten").arg(change.key);
        break;
    case HistoryChange::Kind::Address:
        what = QStringLiteral("address %1 titled %2").arg(change.key, change.text);
        break;
    case HistoryChange::Kind::AlbumCode:
        what = QStringLiteral("address %1 last played %2").arg(change.key, change.text);
        break;
    case HistoryChange::Kind::Series:
        what = QStringLiteral("series %1 at %2x, opening to %3 ms, ending from %4 ms")
                   .arg(change.key)
                   .arg(change.series.rate)
                   .arg(change.series.introEndMs)
                   .arg(change.series.outroStartMs);
        break;
    case HistoryChange::Kind::Clear:
        what = QStringLiteral("clear");
        break;
    case HistoryChange::Kind::Follow:
        what = QStringLiteral("following %1 (%2 codes, %3 new)")
                   .arg(change.key)
                   .arg(change.followed.codes.size())
                   .arg(change.followed.newCodes.size());
        break;
    case HistoryChange::Kind::Unfollow:
        what = QStringLiteral("%1 no longer followed").arg(change.key);
        break;
    }
    qCDebug(lcHistory).noquote().nospace() << "change " << sequence << ": " << what;
}

// Strictly increasing, so "newest first" never depends on two changes made
// within the same millisecond.
QDateTime History::stamp()
{
    // With a last stamp of 5000, a clock still at 5000 gives 5001, and one set back to 4000 then
    // gives 5002.
    m_lastStampMs = std::max(QDateTime::currentMSecsSinceEpoch(), m_lastStampMs + 1);
    return QDateTime::fromMSecsSinceEpoch(m_lastStampMs, Qt::UTC);
}

quint64 History::recordPosition(const QString& code, qint64 positionMs, qint64 durationMs)
{
    finishOpening();
    if (!m_writer || code.isEmpty())
        return 0;
    const QDateTime now = stamp();
    // Replaces the whole entry, so an episode once finished counts as unfinished from here on.
    m_episodes.insert(code, WatchedEpisode{positionMs, durationMs, now, false});
    trimEpisodes();
    return send({HistoryChange::Kind::Position, code, {}, positionMs, durationMs, false, now.toMSecsSinceEpoch()});
}

quint64 History::recordFinished(const QString& code, qint64 durationMs)
{
    finishOpening();
    if (!m_writer || code.isEmpty())
        return 0;
    const QDateTime now = stamp();
    // The position is set to the duration, so a finished episode reads as played to its end.
    m_episodes.insert(code, WatchedEpisode{durationMs, durationMs, now, true});
    trimEpisodes();
    return send({HistoryChange::Kind::Position, code, {}, durationMs, durationMs, true, now.toMSecsSinceEpoch()});
}

quint64 History::forgetEpisode(const QString& code)
{
    finishOpening();
    if (!m_writer || code.isEmpty())
        return 0;
    m_episodes.remove(code);
    return send({HistoryChange::Kind::Forget, code, {}, 0, 0, false, 0});
}

RecentAddress& History::addressEntry(const QString& address, const QDateTime& when)
{
    const auto found = std::find_if(m_addresses.begin(), m_addresses.end(),
                                    [&](const RecentAddress& entry) { return entry.address == address; });
    // Copied out before the erase, so a known address keeps the title or last code that the caller
    // does not set. With A, B, C in the list, using C gives C, A, B.
    RecentAddress entry = found == m_addresses.end() ? RecentAddress{address, {}, {}, {}} : *found;
    if (found != m_addresses.end())
        m_addresses.erase(found);
    entry.lastUsed = when;
    m_addresses.prepend(entry);
    while (m_addresses.size() > HistoryDatabase::kAddressLimit)
        m_addresses.removeLast();
    // The reference holds only until the list next changes; callers assign through it at once.
    return m_addresses.first();
}

quint64 History::recordAddress(const QString& address, const QString& title)
{
    finishOpening();
    if (!m_writer || !keepsAddress(address))
        return 0;
    const QDateTime now = stamp();
    // The same shortened text goes into memory and to the writer, so the two agree.
    const QString kept = title.left(HistoryDatabase::kAddressLengthLimit);
    addressEntry(address, now).title = kept;
    return send({HistoryChange::Kind::Address, address, kept, 0, 0, false, now.toMSecsSinceEpoch()});
}

quint64 History::recordAlbumCode(const QString& address, const QString& code)
{
    finishOpening();
    if (!m_writer || !keepsAddress(address))
        return 0;
    const QDateTime now = stamp();
    const QString kept = code.left(HistoryDatabase::kAddressLengthLimit);
    addressEntry(address, now).lastCode = kept;
    return send({HistoryChange::Kind::AlbumCode, address, kept, 0, 0, false, now.toMSecsSinceEpoch()});
}

bool History::keepsAddress(const QString& address)
{
    // Too long an address is refused whole, while titles and codes are cut: a cut address would be
    // a different one.
    return !address.isEmpty() && address.size() <= HistoryDatabase::kAddressLengthLimit;
}

quint64 History::recordSeries(const QString& albumAddress, const SeriesSettings& settings)
{
    finishOpening();
    if (albumAddress.isEmpty())
        return 0;
    const QDateTime now = stamp();
    SeriesSettings kept = settings;
    kept.lastUsed = now;
    // Kept for this run even without a file: a speed chosen holds meanwhile.
    m_series.insert(albumAddress, kept);
    trimSeries();
    if (!m_writer)
        return 0;
    HistoryChange change{HistoryChange::Kind::Series, albumAddress, {}, 0, 0, false, now.toMSecsSinceEpoch()};
    change.series = kept;
    return send(std::move(change));
}

quint64 History::recordEpisodeAsOf(const QString& code, const WatchedEpisode& episode)
{
    finishOpening();
    if (!m_writer || code.isEmpty())
        return 0;
    // Keeps the date the caller gives instead of a new stamp, so the entry takes its place by when
    // it was really watched.
    m_episodes.insert(code, episode);
    trimEpisodes();
    return send({HistoryChange::Kind::Position, code, {}, episode.positionMs, episode.durationMs, episode.finished,
                 episode.lastWatched.toMSecsSinceEpoch()});
}

quint64 History::recordSeriesAsOf(const QString& albumAddress, const SeriesSettings& settings)
{
    finishOpening();
    if (!m_writer || albumAddress.isEmpty())
        return 0;
    m_series.insert(albumAddress, settings);
    // An entry dated before all the others is itself the one dropped when the list is over its
    // limit; the change is still sent.
    trimSeries();
    HistoryChange change{HistoryChange::Kind::Series, albumAddress, {}, 0, 0, false,
                         settings.lastUsed.toMSecsSinceEpoch()};
    change.series = settings;
    return send(std::move(change));
}

quint64 History::clear()
{
    finishOpening();
    // Cleared even without a file, since series settings are kept then too; episodes and addresses
    // are empty in that case. Followed series are left as they are.
    m_series.clear();
    if (!m_writer)
        return 0;
    m_episodes.clear();
    m_addresses.clear();
    return send({HistoryChange::Kind::Clear, {}, {}, 0, 0, false, 0});
}

void History::trimEpisodes()
{
    // Trimmed with room to spare, so the sort runs once per thousand new
    // episodes, not once per episode.
    constexpr int kSlack = HistoryDatabase::kEpisodeLimit / 10;
    if (m_episodes.size() <= HistoryDatabase::kEpisodeLimit + kSlack)
        return;
    std::vector<std::pair<QDateTime, QString>> byAge;
    byAge.reserve(m_episodes.size());
    for (auto it = m_episodes.cbegin(); it != m_episodes.cend(); ++it)
        byAge.emplace_back(it->lastWatched, it.key());
    // Marks how many must go: with a limit of 10,000, trimming starts at 11,001 entries and
    // removes 1,001.
    const auto cut = byAge.begin() + (byAge.size() - HistoryDatabase::kEpisodeLimit);
    // Only the split matters, so a full sort is not needed: what stands before cut is older than
    // the rest. Equal dates are ordered by code.
    std::nth_element(byAge.begin(), cut, byAge.end());
    for (auto it = byAge.begin(); it != cut; ++it)
        m_episodes.remove(it->second);
}

void History::trimSeries()
{
    // Few and small: the oldest goes, one at a time, as the file's bound does.
    while (m_series.size() > HistoryDatabase::kSeriesLimit) {
        auto oldest = m_series.begin();
        for (auto it = m_series.begin(); it != m_series.end(); ++it) {
            if (it->lastUsed < oldest->lastUsed)
                oldest = it;
        }
        // Erased after the search has ended, because erasing inside it would invalidate the
        // iterator in use.
        m_series.erase(oldest);
    }
}

} // namespace korvani
