#pragma once

#include "handover/AddressMessage.h"

#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class QLocalSocket;

namespace korvani {

// Lifts the soft limit on open files to the hard one, so that a flood of
// connections meets the client cap long before the limit.
void raiseOpenFileLimit();

// The running window's end of the hand-over socket. It listens while it holds
// the window's lock; without the lock it stays idle. A socket file left by a
// crashed window is replaced, and one that goes away while the window runs
// is made again. Each client gets the verdict on its address at once; what
// the window then does with an accepted one is the window's to decide.
class RunningWindowServer : public QObject {
    Q_OBJECT
public:
    // The reason an address is refused; empty when it is taken.
    using AddressCheck = std::function<QString(const QString& address)>;

    // Served at once; at the cap a newcomer takes the place of the oldest
    // client that has not yet sent a whole frame.
    static constexpr int kMaxClients = 32;

    explicit RunningWindowServer(std::unique_ptr<QLockFile> lock, QObject* parent = nullptr);
    ~RunningWindowServer() override;

    bool isListening() const { return m_server.isListening(); }
    void setAddressCheck(AddressCheck check) { m_check = std::move(check); }

Q_SIGNALS:
    // Comes before the hand-over it arrived with.
    void activationTokenReceived(const korvani::ActivationToken& token);
    void addressHandedOver(const QString& address);
    void addressRefused(const QString& reason);
    void raiseRequested();

private:
    void listen();
    void keepListening();
    void takeConnections();
    void read(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QJsonObject& answer);
    // Closes a client and stops counting it.
    void drop(QLocalSocket* socket);
    void forget(QLocalSocket* socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    QFileSystemWatcher m_folderWatch;
    QTimer m_retryListen;
    AddressCheck m_check;
    QSet<QLocalSocket*> m_clients;
    // Those not yet answered, oldest first.
    QList<QLocalSocket*> m_awaitingFrame;
};

} // namespace korvani
