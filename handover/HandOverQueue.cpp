#include "handover/HandOverQueue.h"

#include <QDebug>
#include <QLoggingCategory>

#include <utility>

namespace korvani {
namespace {

Q_LOGGING_CATEGORY(lcHandOverQueue, "korvani.startup", QtInfoMsg)

} // namespace

HandOverQueue::HandOverQueue(QObject* parent) : QObject(parent)
{
    // A turn of the event loop of its own: never inside the handler that
    // received the address, nor inside the one whose box just closed.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        if ((m_boxesOpen && m_boxesOpen()) || !m_waiting)
            return;
        const QString address = *std::exchange(m_waiting, std::nullopt);
        Q_EMIT play(address);
    });
}

void HandOverQueue::boxesClosed()
{
    playWhenFree();
}

void HandOverQueue::startUpEnded()
{
    m_startUpEnded = true;
    playWhenFree();
}

void HandOverQueue::take(const QString& address)
{
    if (m_waiting)
        qInfo().noquote() << "Korvani: hand-over of" << *m_waiting << "dropped for a newer one";
    m_waiting = address;
    playWhenFree();
}

void HandOverQueue::playWhenFree()
{
    if (!m_waiting)
        return;
    if (!m_startUpEnded) {
        qCDebug(lcHandOverQueue).noquote() << "hand-over of" << *m_waiting << "waits for the start-up steps";
        return;
    }
    m_turn.start();
}

void HandOverQueue::refuse(const QString& reason)
{
    Q_EMIT refused(reason);
}

} // namespace korvani
