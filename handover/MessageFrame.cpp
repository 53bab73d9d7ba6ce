/*
 * Packs JSON objects into frames, a 4-byte length followed by compact JSON, and unpacks them from
 * bytes that may have arrived only in part. decodeFrame() keeps no state: callers pass everything
 * received so far and use the returned size to learn how much is needed.
 */
#include "handover/MessageFrame.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace korvani {

namespace {

constexpr qsizetype kHeaderBytes = 4;

// The lowest byte comes first, so the loop runs from the last byte down: 10 01 00 00 in hex gives
// 0x110, or 272. Needs at least 4 bytes.
quint32 FrameLength(const QByteArray& received)
{
    quint32 length = 0;
    for (int i = kHeaderBytes - 1; i >= 0; --i)
        length = (length << 8) | static_cast<quint8>(received.at(i));
    return length;
}

} // namespace

QByteArray encodeFrame(const QJsonObject& message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame;
    frame.reserve(kHeaderBytes + body.size());
    auto length = static_cast<quint32>(body.size());
    for (int i = 0; i < kHeaderBytes; ++i, length >>= 8)
        frame.append(static_cast<char>(length & 0xff));
    return frame + body;
}

DecodedFrame decodeFrame(const QByteArray& received)
{
    DecodedFrame result;
    result.size = kHeaderBytes;
    if (received.size() < kHeaderBytes)
        return result;
    const quint32 length = FrameLength(received);
    // Judged from the header alone, so an oversized message is refused before its body is waited
    // for.
    if (length > kMaxMessageBytes) {
        result.status = DecodedFrame::Status::Refused;
        result.error = QStringLiteral("message of %1 bytes is over the limit of %2 bytes").arg(length).arg(kMaxMessageBytes);
        return result;
    }
    result.size = kHeaderBytes + static_cast<qsizetype>(length);
    if (received.size() < result.size)
        return result;
    QJsonParseError parseError{};
    // Bytes after the frame are ignored. A length of 0 leaves an empty body, which is refused as
    // not being JSON.
    const QJsonDocument document = QJsonDocument::fromJson(received.mid(kHeaderBytes, length), &parseError);
    result.status = DecodedFrame::Status::Refused;
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("message is not JSON: %1").arg(parseError.errorString());
    } else if (!document.isObject()) {
        result.error = QStringLiteral("message is not a JSON object");
    } else {
        result.status = DecodedFrame::Status::Complete;
        result.message = document.object();
    }
    return result;
}

QString cutShortFrameError(const QByteArray& received)
{
    if (received.isEmpty())
        return QStringLiteral("no message");
    if (received.size() < kHeaderBytes)
        return QStringLiteral("message cut short: %1 of 4 length bytes").arg(received.size());
    // Header bytes are not counted: 10 bytes received of a 272-byte message read as "6 of 272
    // bytes".
    return QStringLiteral("message cut short: %1 of %2 bytes")
        .arg(received.size() - kHeaderBytes)
        .arg(FrameLength(received));
}

} // namespace korvani
