/*
 * Delivers a message to the running window over a local socket and turns the reply into an
 * outcome. Connecting is retried while another process holds the window lock, as that window may
 * not be listening yet. Once connected, the message is sent once and the answer frame collected
 * until it is complete, broken or late.
 */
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
// The window answers from its event loop, which a box's loop also runs.
constexpr int kAnswerMs = 5000;
// A window starting up takes its lock a moment before it listens.
constexpr int kStartingWindowMs = 3000;
constexpr int kRetryPauseMs = 50;

HandoverOutcome Failed(const QString& error)
{
    return {HandoverOutcome::Result::Failed, error};
}

// Refused means the message itself was turned down, here or by the window; Failed means the
// exchange broke and the window's verdict is unknown.
HandoverOutcome Exchange(QLocalSocket& socket, const QJsonObject& message)
{
    const QByteArray frame = encodeFrame(message);
    // Decoding our own frame applies the reader's size limit before anything is sent.
    const DecodedFrame ownCheck = decodeFrame(frame);
    if (ownCheck.status == DecodedFrame::Status::Refused)
        return {HandoverOutcome::Result::Refused, ownCheck.error};
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        // The limit applies to each wait, not to the whole message.
        if (!socket.waitForBytesWritten(kWriteMs))
            return Failed(socket.errorString());
    }
    // Written is not taken: only the window's answer says what became of it.
    const QDeadlineTimer deadline(kAnswerMs);
    QByteArray received;
    for (;;) {
        received += socket.readAll();
        const DecodedFrame answer = decodeFrame(received);
        if (answer.status == DecodedFrame::Status::Refused)
            return Failed(answer.error);
        if (answer.status == DecodedFrame::Status::Complete) {
            socket.disconnectFromServer();
            if (answer.message.value(QLatin1String("ok")).toBool())
                return {HandoverOutcome::Result::Accepted, {}};
            return {HandoverOutcome::Result::Refused, answer.message.value(QLatin1String("error")).toString()};
        }
        // Checked after reading and decoding, so an answer that arrived just before the window
        // closed the connection still counts.
        if (socket.state() != QLocalSocket::ConnectedState)
            return Failed(QStringLiteral("the window closed the connection without an answer"));
        if (deadline.hasExpired())
            return Failed(QStringLiteral("no answer within %1 ms").arg(kAnswerMs));
        // The result can be ignored: the next round looks at the data, the state and the deadline
        // again.
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

} // namespace

HandoverOutcome handOverToRunningWindow(const QJsonObject& message)
{
    const QString path = handoverSocketPath();
    if (path.isEmpty())
        return {HandoverOutcome::Result::NoWindow, {}};
    const QDeadlineTimer startingWindow(kStartingWindowMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kConnectMs))
            return Exchange(socket, message);
        // Without a held lock there is nothing to wait for, so the usual launch with no window
        // open returns after the first failed attempt.
        if (startingWindow.hasExpired() || !windowLockIsHeld())
            return {HandoverOutcome::Result::NoWindow, {}};
        QThread::msleep(kRetryPauseMs);
    }
}

} // namespace korvani
