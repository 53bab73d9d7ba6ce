/*
 * Gathers history changes in memory and writes each batch through one database call. open() has to
 * run first, as it creates the timer and database the other calls use. add() then queues changes,
 * and commit() applies them when the timer fires or when close() runs.
 */
#include "history/HistoryWriter.h"

#include <QTimer>

namespace korvani {

HistoryWriter::HistoryWriter(QString path) : m_path(std::move(path)) {}

HistoryWriter::~HistoryWriter() = default;

HistoryWriter::Snapshot HistoryWriter::open()
{
    // A QTimer works in the thread it was created in, so it is made here and not in the
    // constructor.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kBatchIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &HistoryWriter::commit);

    m_database = std::make_unique<HistoryDatabase>(
        m_path, QStringLiteral("korvani-history-%1").arg(reinterpret_cast<quintptr>(this)));
    Snapshot snapshot;
    snapshot.result = m_database->open();
    snapshot.episodes = m_database->episodes();
    snapshot.addresses = m_database->addresses();
    snapshot.series = m_database->series();
    snapshot.followed = m_database->followed();
    return snapshot;
}

void HistoryWriter::add(HistoryChange change, quint64 sequence)
{
    m_pending.push_back(std::move(change));
    m_lastSequence = sequence;
    // A running timer is left alone, so steady changes cannot postpone the write: one added 150 ms
    // after the first waits only about 50 ms more.
    if (!m_timer->isActive())
        m_timer->start();
}

void HistoryWriter::commit()
{
    m_timer->stop();
    if (m_pending.empty())
        return;
    // A failed batch is dropped (and warned about), never retried forever.
    const bool ok = m_database->apply(m_pending);
    m_pending.clear();
    if (ok) {
        qCDebug(lcHistory) << "changes through" << m_lastSequence << "written";
        Q_EMIT written(m_lastSequence);
    }
}

void HistoryWriter::close()
{
    // Comes first because commit() needs both the timer and the database.
    commit();
    delete m_timer;
    m_timer = nullptr;
    m_database.reset();
}

} // namespace korvani
