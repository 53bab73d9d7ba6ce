#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalSocket;

namespace korvani {

// The running window's end of the hand-over socket. It listens while it holds
// the window's lock; without the lock it stays idle. A socket file left by a
// crashed window is replaced.
class RunningWindowServer : public QObject {
    Q_OBJECT
public:
    explicit RunningWindowServer(std::unique_ptr<QLockFile> lock, QObject* parent = nullptr);
    ~RunningWindowServer() override;

    bool isListening() const { return m_server.isListening(); }

    // Hand-overs wait in the socket's queue until this is called, so that
    // none interrupts the show-time tasks.
    void acceptHandOvers();

Q_SIGNALS:
    void addressHandedOver(const QString& address);
    void raiseRequested();

private:
    void takeConnections();
    void read(QLocalSocket* socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    bool m_accepting = false;
};

} // namespace korvani
