/*
 * Takes one address through fetch, scan and listing to the first row's turn to play, with m_state
 * deciding which events count. A start ends the running load, checks the address, then takes over
 * a page fetched ahead or starts the job. Both ways lead to rowsArrived, which lists the rows and
 * arms a zero-time timer; an event that comes in the wrong state is dropped. The state is changed
 * before the signals that report the change go out, so a listener that calls back in sees the new
 * one.
 */
#include "watch/EpisodeLoad.h"

#include "watch/AddressVerdict.h"

#include "common/Hosts.h"
#include "episodes/ScanLog.h"
#include "web/FetchJob.h"
#include "web/WebLog.h"
#include "web/PageRequest.h"

#include <QTimer>

#include <utility>

namespace korvani {
// The job and both timers are children of the load, so Qt deletes them with it.
EpisodeLoad::EpisodeLoad(QObject* parent)
    : QObject(parent), m_job(new FetchJob(this)), m_firstRow(new QTimer(this)), m_arrivedAhead(new QTimer(this))
{
    m_firstRow->setSingleShot(true);
    m_firstRow->setInterval(0);
    connect(m_firstRow, &QTimer::timeout, this, &EpisodeLoad::firstRowTurn);
    m_arrivedAhead->setSingleShot(true);
    m_arrivedAhead->setInterval(0);
    // Both members are emptied before rowsArrived runs, so a load started by one of its listeners
    // finds no rows left over.
    connect(m_arrivedAhead, &QTimer::timeout, this,
            [this] { rowsArrived(std::exchange(m_rowsAhead, {}), std::exchange(m_statusAhead, 0)); });
    connect(m_job, &FetchJob::progress, this, [this](qint64 received, qint64 total) {
        // A fetch ahead runs while Idle, so its progress stays silent until a start takes it over.
        if (m_state == State::Fetching)
            Q_EMIT progress(received, total);
    });
    connect(m_job, &FetchJob::succeeded, this,
            [this](const QString&, const QVariant& rows, int httpStatus) {
                jobSucceeded(rows.value<EpisodeRows>(), httpStatus);
            });
    connect(m_job, &FetchJob::failed, this, &EpisodeLoad::jobFailed);
}

EpisodeLoad::~EpisodeLoad() = default;

bool EpisodeLoad::firstRowTurnPending() const
{
    // False while `listed` is being emitted, although the state is FirstRowDue by then: the timer
    // starts after that signal.
    return m_firstRow->isActive();
}

QString EpisodeLoad::addressToPlayBy(const QString& boxText) const
{
    return m_state == State::FirstRowDue ? m_address : boxText;
}

void EpisodeLoad::start(const QString& address)
{
    // A newer load replaces the running one. What the cancel sets off may
    // start a load of its own (a box's event loop runs a hand-over); that
    // one ends too, so that every load reports its end once.
    while (m_state != State::Idle) {
        stop();
        endWith(Outcome::Cancelled);
    }
    Q_EMIT listCleared();
    if (const QString refusal = loadRefusal(address); !refusal.isEmpty()) {
        Q_EMIT refused(refusal);
        Q_EMIT ended(Outcome::Refused);
        return;
    }
    m_address = address;
    if (!takeOverFetchAhead(address)) {
        dropFetchAhead();
        startFetch(address);
    }
    m_state = State::Fetching;
    Q_EMIT fetchStarted(address);
}

void EpisodeLoad::startFetch(const QString& address)
{
    // Fetched, decoded straight to UTF-8 and scanned on the worker; the rows
    // come back to rowsArrived.
    m_job->start(address, kMethodGet, QString(), kVideoPageCharset, defaultTransportLimits(),
                 [address](const QByteArray& body, const QString& charset) {
                     // The address is captured by value because the worker may run this after
                     // start() has returned. The variant must hold EpisodeRows: another type would
                     // unpack as empty rows and pass for a page without episodes.
                     return QVariant::fromValue(scanPage(address, Utf8Page::decoded(body, charset)));
                 });
}

void EpisodeLoad::fetchAhead(const QString& address)
{
    if (m_state != State::Idle || !loadRefusal(address).isEmpty())
        return;
    qCDebug(lcFetch) << "fetching" << address << "ahead of its load";
    m_ahead = PageAhead{address, {}, std::nullopt};
    m_ahead->since.start();
    startFetch(address);
}

void EpisodeLoad::dropFetchAhead()
{
    if (!m_ahead)
        return;
    qCDebug(lcFetch) << "fetch ahead of" << m_ahead->address << "dropped";
    // Forgotten before the cancel, and a fetch already taken over is no longer held here, so
    // dropping cannot stop a running load.
    m_ahead.reset();
    m_job->cancel();
}

bool EpisodeLoad::takeOverFetchAhead(const QString& address)
{
    if (!m_ahead || m_ahead->address != address)
        return false;
    PageAhead ahead = std::move(*m_ahead);
    m_ahead.reset();
    if (!ahead.rows)
        return m_job->isRunning(); // still on its way: its outcome is the load's
    // The age counts from the fetch's beginning, not its arrival: begun at 0 s and arrived at 3 s,
    // a page serves a start at 9 s, but at 12 s it is fetched again.
    if (ahead.since.elapsed() > kFetchAheadKeptMs)
        return false;
    m_rowsAhead = std::move(*ahead.rows);
    m_statusAhead = ahead.httpStatus;
    m_arrivedAhead->start();
    return true;
}

void EpisodeLoad::jobSucceeded(const EpisodeRows& rows, int httpStatus)
{
    if (m_ahead && m_state == State::Idle) {
        m_ahead->rows = rows;
        m_ahead->httpStatus = httpStatus;
        return;
    }
    rowsArrived(rows, httpStatus);
}

void EpisodeLoad::jobFailed(const QString& message)
{
    if (m_ahead && m_state == State::Idle) {
        // Made again by the start, if one comes.
        m_ahead.reset();
        return;
    }
    fetchFailed(message);
}

void EpisodeLoad::cancel()
{
    if (m_state == State::Idle)
        return;
    stop();
    Q_EMIT cancelledByViewer();
    endWith(Outcome::Cancelled);
}

void EpisodeLoad::stop()
{
    switch (m_state) {
    case State::Idle:
        return;
    case State::Fetching:
        qCInfo(lcFetch) << "load of" << m_address << "cancelled";
        m_job->cancel();
        // The rows may come from the job or from a page taken over, so both sources are silenced.
        m_arrivedAhead->stop();
        m_rowsAhead = {};
        m_statusAhead = 0;
        m_state = State::Idle;
        Q_EMIT fetchEnded();
        break;
    case State::FirstRowDue:
        // Listed but not yet played: the load is taken back whole.
        m_firstRow->stop();
        m_state = State::Idle;
        Q_EMIT listCleared();
        break;
    }
}

void EpisodeLoad::rowsArrived(const EpisodeRows& rows, int httpStatus)
{
    if (m_state != State::Fetching)
        return;
    m_httpStatus = httpStatus;
    m_job->cancel(); // a no-op for the job that delivered them
    // A page without rows ends as Done, not Failed, and has no first row to wait for.
    m_state = rows.isEmpty() ? State::Idle : State::FirstRowDue;
    Q_EMIT fetchEnded();
    qCDebug(lcScan) << "load of" << m_address << "found" << rows.size() << "rows";
    Q_EMIT listed(rows);
    if (m_state == State::FirstRowDue)
        m_firstRow->start();
    else
        endWith(Outcome::Done);
}

void EpisodeLoad::fetchFailed(const QString& message)
{
    if (m_state != State::Fetching)
        return;
    m_job->cancel();
    m_state = State::Idle;
    Q_EMIT fetchEnded();
    Q_EMIT failed(message);
    endWith(Outcome::Failed);
}

void EpisodeLoad::firstRowTurn()
{
    if (m_state != State::FirstRowDue)
        return;
    m_firstRow->stop();
    // Idle before the signal: a rowChosen() called while the first row is being played is ignored,
    // and the end is not reported twice.
    m_state = State::Idle;
    Q_EMIT firstRowDue(m_address);
    endWith(Outcome::Done);
}

void EpisodeLoad::rowChosen()
{
    if (m_state != State::FirstRowDue)
        return;
    m_firstRow->stop();
    m_state = State::Idle;
    endWith(Outcome::Done);
}

void EpisodeLoad::whenEnded(std::function<void(Outcome)> then)
{
    m_whenEnded = std::move(then);
}

void EpisodeLoad::endWith(Outcome outcome)
{
    // Taken out before it is called, so it runs once and may itself register a callback for a
    // later load.
    if (auto then = std::exchange(m_whenEnded, nullptr))
        then(outcome);
    Q_EMIT ended(outcome);
}

} // namespace korvani
