#include "handover/RunningWindowServer.h"

#include "handover/HandoverChannel.h"
#include "handover/MessageFrame.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/resource.h>

namespace korvani {

namespace {
// A client has this long to send its whole frame; a real one sends it at once.
constexpr int kClientTimeoutMs = 1000;
// When listening again fails (no file descriptor free), it is tried again.
constexpr int kRetryListenMs = 200;
} // namespace

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        qWarning("Korvani: cannot raise the open-file limit");
}

RunningWindowServer::RunningWindowServer(std::unique_ptr<QLockFile> lock, QObject* parent)
    : QObject(parent), m_lock(std::move(lock))
{
    if (!m_lock || !m_lock->isLocked())
        return;
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // More than the cap: the ones over it are taken only to be closed.
    m_server.setMaxPendingConnections(kMaxClients * 2);
    connect(&m_server, &QLocalServer::newConnection, this, &RunningWindowServer::takeConnections);
    m_retryListen.setSingleShot(true);
    m_retryListen.setInterval(kRetryListenMs);
    connect(&m_retryListen, &QTimer::timeout, this, &RunningWindowServer::keepListening);
    listen();
    // QLocalServer closes itself, and removes its file, when an accept fails
    // (as it does with no file descriptor free); anyone may remove the file.
    // Either shows as a change in the folder.
    m_folderWatch.addPath(QFileInfo(handoverSocketPath()).absolutePath());
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, this, &RunningWindowServer::keepListening);
}

RunningWindowServer::~RunningWindowServer()
{
    for (QLocalSocket* socket : m_server.findChildren<QLocalSocket*>())
        socket->disconnect(this);
    m_server.close();
}

void RunningWindowServer::listen()
{
    const QString path = handoverSocketPath();
    // The lock is ours, so a socket file there was left by a window that died.
    QLocalServer::removeServer(path);
    if (m_server.listen(path))
        return;
    qWarning().noquote() << "Korvani: cannot listen on" << path << '-' << m_server.errorString();
    m_retryListen.start();
}

void RunningWindowServer::keepListening()
{
    if (m_server.isListening() && QFile::exists(handoverSocketPath()))
        return;
    qWarning().noquote() << "Korvani: the hand-over socket was closed or removed; listening again";
    m_server.close();
    listen();
}

void RunningWindowServer::takeConnections()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // At the cap, the oldest client still short of a whole frame makes
        // room: a flood of silent connections cannot keep a real one out.
        while (m_clients.size() >= kMaxClients && !m_awaitingFrame.isEmpty()) {
            QLocalSocket* oldest = m_awaitingFrame.first();
            // What it sent that the event loop has not delivered yet counts.
            oldest->waitForReadyRead(0);
            if (!m_awaitingFrame.isEmpty() && m_awaitingFrame.first() == oldest)
                drop(oldest);
        }
        if (m_clients.size() >= kMaxClients) {
            socket->abort();
            delete socket;
            continue;
        }
        // Counted until it closes, not until it is deleted: inside a box's
        // event loop, deletions wait for the box.
        m_clients.insert(socket);
        m_awaitingFrame.append(socket);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kClientTimeoutMs, socket, [this, socket] { drop(socket); });
        read(socket);
    }
}

void RunningWindowServer::drop(QLocalSocket* socket)
{
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

void RunningWindowServer::forget(QLocalSocket* socket)
{
    m_clients.remove(socket);
    m_awaitingFrame.removeOne(socket);
}

void RunningWindowServer::answer(QLocalSocket* socket, const QJsonObject& answer)
{
    // One message per connection: nothing more is read from it.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    m_awaitingFrame.removeOne(socket);
    socket->write(encodeFrame(answer));
    // Closes once the answer is written; the client's deadline covers the rest.
    socket->disconnectFromServer();
}

void RunningWindowServer::read(QLocalSocket* socket)
{
    const DecodedFrame frame = decodeFrame(socket->peek(socket->bytesAvailable()));
    switch (frame.status) {
    case DecodedFrame::Status::Incomplete:
        return;
    case DecodedFrame::Status::Refused:
        qWarning().noquote() << "Korvani: hand-over refused:" << frame.error;
        answer(socket, errorAnswer(frame.error));
        return;
    case DecodedFrame::Status::Complete:
        break;
    }
    socket->read(frame.size);
    const std::optional<QString> address = addressOf(frame.message);
    const QString refusal = address && m_check ? m_check(*address) : QString();
    answer(socket, refusal.isEmpty() ? successAnswer() : errorAnswer(refusal));
    if (!refusal.isEmpty()) {
        qWarning().noquote() << "Korvani: hand-over refused:" << refusal;
        Q_EMIT addressRefused(refusal);
        return;
    }
    const ActivationToken token = activationTokenOf(frame.message);
    if (!token.isEmpty())
        Q_EMIT activationTokenReceived(token);
    if (address)
        Q_EMIT addressHandedOver(*address);
    else
        Q_EMIT raiseRequested();
}

} // namespace korvani
