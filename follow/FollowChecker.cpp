/*
 * Checks the followed series for new episodes, one page at a time. The schedule knows which
 * address is due and when; reschedule sets the timer by it, checkDue starts the single fetch job,
 * and fetched or fetchFailed reports the outcome to the schedule and stores it in the history.
 * m_fetching names the address under check and is emptied as the check ends. The timer holds only
 * the wait last computed, so a change to the schedule takes effect on it at the next reschedule.
 */
#include "follow/FollowChecker.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "follow/FollowedRules.h"
#include "history/History.h"
#include "web/FetchJob.h"
#include "web/PageRequest.h"

#include <QTimer>

#include <limits>

namespace korvani {

Q_LOGGING_CATEGORY(lcFollow, "korvani.follow", QtInfoMsg)

namespace {

// A page's name is a caption, not a document.
constexpr qsizetype kPageTitleLength = 200;

// Looks for the tag name without its closing bracket, so a title tag with attributes is found too.
// Any missing piece gives an empty name.
QString pageTitle(const QByteArray& utf8Page)
{
    const qsizetype open = utf8Page.indexOf("<title");
    if (open < 0)
        return {};
    const qsizetype start = utf8Page.indexOf('>', open);
    if (start < 0)
        return {};
    const qsizetype end = utf8Page.indexOf("</title>", start);
    if (end < 0)
        return {};
    // A UTF-8 character takes at most four bytes, so 800 bytes hold at least 200 characters before
    // white space is folded; a huge title is never decoded whole.
    const QString title = QString::fromUtf8(utf8Page.mid(start + 1, std::min(end - start - 1, kPageTitleLength * 4)))
                              .simplified();
    return boundedTitle(title, kPageTitleLength);
}

} // namespace

// The schedule reads its interval from m_settings, which must therefore be declared before it.
// Stored series are put on the schedule here, but the timer is not started until a later call
// reschedules.
FollowChecker::FollowChecker(History& history, FollowSettings settings, MonotonicClock clock, QObject* parent)
    : QObject(parent),
      m_history(history),
      m_settings(std::move(settings)),
      m_schedule(std::move(clock), m_settings.intervalMs()),
      m_job(new FetchJob(this)),
      m_timer(new QTimer(this)),
      m_limits(defaultTransportLimits())
{
    // Each wait is computed anew, so the timer must not repeat by itself.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &FollowChecker::checkDue);
    connect(m_job, &FetchJob::succeeded, this, [this](const QString&, const QVariant& processed) {
        fetched(std::exchange(m_fetching, QString()), processed.value<FollowedPage>());
    });
    connect(m_job, &FetchJob::failed, this,
            [this](const QString& message) { fetchFailed(std::exchange(m_fetching, QString()), message); });
    for (const FollowedSeries& entry : m_history.followed())
        m_schedule.add(entry.address);
}

FollowChecker::~FollowChecker() = default;

bool FollowChecker::isFollowed(const QString& albumAddress) const
{
    return m_history.followedSeries(albumAddress) != nullptr;
}

// The codes listed now are stored as the known ones, against which later checks are compared. A
// series already followed is left untouched, so its stored codes are not overwritten.
bool FollowChecker::follow(const QString& albumAddress, const EpisodeRows& rows)
{
    if (albumAddress.isEmpty())
        return false;
    if (isFollowed(albumAddress))
        return true;
    FollowedSeries entry;
    entry.address = albumAddress;
    entry.name = rows.isEmpty() ? albumAddress : seriesNameFromTitle(rows.title(0));
    entry.codes = distinctCodes(rows);
    m_history.follow(entry);
    // Reads the history back, so an address it did not take never gets on the schedule.
    if (!isFollowed(albumAddress))
        return false;
    qCDebug(lcFollow) << "following" << albumAddress << "with" << entry.codes.size() << "codes";
    m_schedule.add(albumAddress);
    reschedule();
    Q_EMIT followedChanged();
    return true;
}

// A check of this address already under way is not cancelled; fetched and fetchFailed drop its
// result when they no longer find the series.
void FollowChecker::unfollow(const QString& albumAddress)
{
    if (!isFollowed(albumAddress))
        return;
    m_history.unfollow(albumAddress);
    m_schedule.remove(albumAddress);
    reschedule();
    Q_EMIT followedChanged();
}

void FollowChecker::checkNow(const QString& albumAddress)
{
    m_schedule.checkNow(albumAddress);
    reschedule();
}

void FollowChecker::markEarlierWatched(const QString& albumAddress, const QString& fromCode)
{
    const FollowedSeries* entry = m_history.followedSeries(albumAddress);
    if (!entry)
        return;
    for (const QString& code : codesBefore(*entry, fromCode)) {
        // Episodes already finished are not recorded again. A known duration is kept; an episode
        // with no record gets 0.
        const WatchedEpisode* watched = m_history.episode(code);
        if (!watched || !watched->finished)
            m_history.recordFinished(code, watched ? watched->durationMs : 0);
    }
    Q_EMIT followedChanged();
}

// Goes through all stored series, not just the new ones, so the schedule is also handed addresses
// it already has.
void FollowChecker::followedAdded()
{
    for (const FollowedSeries& entry : m_history.followed())
        m_schedule.add(entry.address);
    reschedule();
    Q_EMIT followedChanged();
}

void FollowChecker::startUpEnded()
{
    m_schedule.startUpEnded();
    reschedule();
}

void FollowChecker::setLoadRunning(bool running)
{
    // The viewer's load goes first: a check under way is called off and
    // made again after it.
    if (running && m_job->isRunning()) {
        qCDebug(lcFollow) << "check of" << m_fetching << "called off for a load";
        m_job->cancel();
        // Reported as interrupted rather than finished, so the series gets neither a result nor a
        // failure from this check.
        m_schedule.interrupted(std::exchange(m_fetching, QString()));
    }
    m_schedule.setLoadRunning(running);
    reschedule();
}

void FollowChecker::reschedule()
{
    const std::optional<qint64> until = m_schedule.untilDue();
    if (!until) {
        m_timer->stop();
        return;
    }
    // QTimer takes an int of milliseconds, about 24 days at most. After a wait cut to that,
    // checkDue finds nothing due and sets the timer again.
    m_timer->start(int(std::min<qint64>(*until, std::numeric_limits<int>::max())));
}

void FollowChecker::checkDue()
{
    const std::optional<QString> address = m_schedule.take();
    if (!address) {
        reschedule();
        return;
    }
    qCDebug(lcFollow) << "checking" << *address;
    m_fetching = *address;
    // The function copies the address and does not capture this, so reading the page touches none
    // of the checker's state; its result comes back through the succeeded signal as a QVariant.
    m_job->start(*address, kMethodGet, QString(), kVideoPageCharset, m_limits,
                 [address = *address](const QByteArray& body, const QString& charset) {
                     const Utf8Page page = Utf8Page::decoded(body, charset);
                     return QVariant::fromValue(FollowedPage{scanPage(address, page), pageTitle(page.bytes())});
                 });
}

void FollowChecker::fetched(const QString& address, const FollowedPage& page)
{
    // A page that lists nothing is an error page or a changed site, not a
    // series whose episodes all went: nothing it lists is new next time.
    if (page.rows.isEmpty()) {
        fetchFailed(address, QStringLiteral("页面没有列出剧集"));
        return;
    }
    // Comes before the lookup, so the schedule learns that the check ended even when the series
    // was unfollowed meanwhile.
    m_schedule.finished(address, true);
    reschedule();
    const FollowedSeries* found = m_history.followedSeries(address);
    if (!found)
        return;
    // Changed as a copy and stored through follow, since the history hands out its own entry only
    // for reading.
    FollowedSeries entry = *found;
    const QStringList fresh = takeFetch(entry, distinctCodes(page.rows), page.title,
                                        QDateTime::currentDateTimeUtc());
    m_history.follow(entry);
    qCDebug(lcFollow) << address << "lists" << entry.codes.size() << "codes," << fresh.size() << "new";
    // Sent even without new episodes, because the stored entry was written again.
    Q_EMIT followedChanged();
    if (fresh.isEmpty())
        return;
    QList<EpisodeRow> rows;
    for (const QString& code : fresh) {
        // Gives one row per new code, however often the page lists it; a code without a row is
        // still announced, by the code alone.
        const QList<qsizetype> at = page.rows.rowsWithCode(code.toUtf8(), 1);
        rows.append(at.isEmpty() ? EpisodeRow{{}, code, {}} : page.rows.at(at.first()));
    }
    Q_EMIT newEpisodes(address, entry.name, rows);
}

// Also takes pages that loaded but listed nothing, which fetched passes on with a message of its
// own.
void FollowChecker::fetchFailed(const QString& address, const QString& message)
{
    m_schedule.finished(address, false);
    reschedule();
    const FollowedSeries* found = m_history.followedSeries(address);
    if (!found)
        return;
    // Logged once by the fetch itself; here it is the row's to show.
    FollowedSeries entry = *found;
    takeFailure(entry, message);
    m_history.follow(entry);
    Q_EMIT followedChanged();
}

} // namespace korvani
