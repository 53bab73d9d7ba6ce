/*
 * Serves one request from a web browser: a frame is read, its address is handed on to be played,
 * and one answer frame is written back. An incomplete frame, an unusable address or a failed
 * hand-over each becomes an error answer carrying its reason.
 */
#include "handover/NativeMessagingHost.h"

#include "handover/AddressMessage.h"
#include "handover/FrameReader.h"
#include "handover/OpenInKorvani.h"

#include <cerrno>
#include <unistd.h>

namespace korvani {

namespace {

// Well under the time a browser allows its host.
constexpr std::chrono::milliseconds kReadTimeLimit{3000};

QJsonObject Answer(const DecodedFrame& frame)
{
    if (frame.status != DecodedFrame::Status::Complete)
        return errorAnswer(frame.error);
    const AddressRequest request = webAddressFromMessage(frame.message);
    if (!request.error.isEmpty())
        return errorAnswer(request.error);
    const QString error = openInKorvani(request.address);
    return error.isEmpty() ? successAnswer() : errorAnswer(error);
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A write may take only part: if 60 of 100 bytes go out, the next call starts at offset 60
        // with 40 left.
        const ssize_t count = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

} // namespace

bool startedByBrowser(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return false;
    // The .json form counts only with two arguments, so a lone path ending in .json is not taken
    // for a browser's start.
    return arguments.first().startsWith(QLatin1String("chrome-extension://")) ||
           (arguments.size() == 2 && arguments.first().endsWith(QLatin1String(".json")));
}

int runNativeMessagingHost(int input, int output)
{
    const QJsonObject answer = Answer(readFrame(input, kReadTimeLimit));
    if (!WriteAll(output, encodeFrame(answer)))
        return 1;
    // A refused address exits with 1 even though its answer was delivered.
    return answer.value(QLatin1String("ok")).toBool() ? 0 : 1;
}

} // namespace korvani
