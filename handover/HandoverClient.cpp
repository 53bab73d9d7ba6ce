#include "handover/HandoverClient.h"

#include "handover/HandoverChannel.h"
#include "handover/MessageFrame.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace korvani {

namespace {
constexpr int kConnectMs = 1000;
constexpr int kWriteMs = 1000;
// A window starting up takes its lock a moment before it listens.
constexpr int kStartingWindowMs = 3000;
constexpr int kRetryPauseMs = 50;
} // namespace

HandoverOutcome handOverToRunningWindow(const QJsonObject& message)
{
    const QString path = handoverSocketPath();
    const QDeadlineTimer startingWindow(kStartingWindowMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kConnectMs)) {
            socket.write(encodeFrame(message));
            while (socket.bytesToWrite() > 0) {
                if (!socket.waitForBytesWritten(kWriteMs))
                    return {HandoverOutcome::Result::Failed, socket.errorString()};
            }
            socket.disconnectFromServer();
            return {HandoverOutcome::Result::Delivered, {}};
        }
        if (startingWindow.hasExpired() || !windowLockIsHeld())
            return {HandoverOutcome::Result::NoWindow, {}};
        QThread::msleep(kRetryPauseMs);
    }
}

} // namespace korvani
