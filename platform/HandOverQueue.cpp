#include "platform/HandOverQueue.h"

#include "platform/MessageBoxes.h"
#include "platform/StartupLog.h"

#include <QDebug>

#include <utility>

namespace korvani {

HandOverQueue::HandOverQueue(QObject* parent) : QObject(parent)
{
    // A turn of the event loop of its own: never inside the handler that
    // received the address, nor inside the one whose box just closed.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        if (OpenBoxes::instance().count() > 0 || !m_waiting)
            return;
        const QString address = *std::exchange(m_waiting, std::nullopt);
        Q_EMIT play(address);
    });
    connect(&OpenBoxes::instance(), &OpenBoxes::allClosed, this, &HandOverQueue::playWhenFree);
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
        qCDebug(lcStartup).noquote() << "hand-over of" << *m_waiting << "waits for the start-up steps";
        return;
    }
    m_turn.start();
}

void HandOverQueue::refuse(const QString& reason)
{
    Q_EMIT refused(reason);
}

} // namespace korvani
