/*
 * Reads a single frame from a descriptor by alternating decodeFrame() with poll() and read(). The
 * decoder reports how many bytes it needs so far: first the 4 of the header, then header plus
 * body. A 13-byte body thus takes a read of at most 4 bytes, then reads up to a total of 17.
 */
#include "handover/FrameReader.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace korvani {

DecodedFrame readFrame(int fd, std::chrono::milliseconds timeLimit)
{
    const QDeadlineTimer deadline(timeLimit);
    QByteArray received;
    for (;;) {
        DecodedFrame frame = decodeFrame(received);
        if (frame.status != DecodedFrame::Status::Incomplete)
            return frame;
        pollfd input{fd, POLLIN, 0};
        const int ready = ::poll(&input, 1, static_cast<int>(deadline.remainingTime()));
        // A signal only restarts the round; the deadline stays fixed, so interruptions do not
        // extend the wait.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            frame.status = DecodedFrame::Status::Refused;
            frame.error = QStringLiteral("no complete message within %1 ms (%2)")
                              .arg(timeLimit.count())
                              .arg(cutShortFrameError(received));
            return frame;
        }
        // Never read past the frame: the browser may keep writing to the pipe.
        char buffer[4096];
        const qsizetype wanted = std::min<qsizetype>(sizeof buffer, frame.size - received.size());
        const ssize_t count = ready < 0 ? -1 : ::read(fd, buffer, static_cast<size_t>(wanted));
        if (count < 0 && errno == EINTR)
            continue;
        // Zero is the end of the input; a negative count is a failed poll or read.
        if (count <= 0) {
            frame.status = DecodedFrame::Status::Refused;
            frame.error = cutShortFrameError(received);
            return frame;
        }
        received.append(buffer, count);
    }
}

} // namespace korvani
