#include "handover/RunningWindowServer.h"

#include "handover/AddressMessage.h"
#include "handover/HandoverChannel.h"
#include "handover/MessageFrame.h"

#include <QDebug>
#include <QLocalSocket>
#include <QTimer>

namespace korvani {

namespace {
// A client that connects and says nothing is dropped after this long.
constexpr int kClientTimeoutMs = 5000;
} // namespace

RunningWindowServer::RunningWindowServer(std::unique_ptr<QLockFile> lock, QObject* parent)
    : QObject(parent), m_lock(std::move(lock))
{
    if (!m_lock || !m_lock->isLocked())
        return;
    const QString path = handoverSocketPath();
    // The lock is ours, so a socket file there was left by a window that died.
    QLocalServer::removeServer(path);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(path))
        qWarning().noquote() << "Korvani: cannot listen on" << path << '-' << m_server.errorString();
}

RunningWindowServer::~RunningWindowServer()
{
    m_server.close();
}

void RunningWindowServer::acceptHandOvers()
{
    if (m_accepting)
        return;
    m_accepting = true;
    connect(&m_server, &QLocalServer::newConnection, this, &RunningWindowServer::takeConnections);
    takeConnections();
}

void RunningWindowServer::takeConnections()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void RunningWindowServer::read(QLocalSocket* socket)
{
    const QByteArray received = socket->peek(socket->bytesAvailable());
    const DecodedFrame frame = decodeFrame(received);
    switch (frame.status) {
    case DecodedFrame::Status::Incomplete:
        return;
    case DecodedFrame::Status::Refused:
        qWarning().noquote() << "Korvani: hand-over refused:" << frame.error;
        socket->abort();
        socket->deleteLater();
        return;
    case DecodedFrame::Status::Complete:
        break;
    }
    // One message per connection.
    socket->readAll();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (const std::optional<QString> address = addressOf(frame.message))
        Q_EMIT addressHandedOver(*address);
    else
        Q_EMIT raiseRequested();
}

} // namespace korvani
