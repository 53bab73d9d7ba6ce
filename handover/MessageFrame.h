#pragma once
// The frame both ends of a hand-over speak: a 4-byte little-endian length,
// then that many bytes of UTF-8 JSON holding one object. Web browsers use it
// for native messaging; the running window's socket uses it too.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace korvani {

inline constexpr qsizetype kMaxMessageBytes = 64 * 1024;

QByteArray encodeFrame(const QJsonObject& message);

struct DecodedFrame {
    enum class Status { Incomplete, Complete, Refused };
    Status status = Status::Incomplete;
    QJsonObject message; // when Complete
    QString error;       // when Refused
    qsizetype size = 0;  // bytes the frame takes: all of them when Complete, those known so far when Incomplete
};

// Decodes the frame at the start of what was received so far. Incomplete
// means more bytes are needed; an over-size or unreadable frame is Refused.
DecodedFrame decodeFrame(const QByteArray& received);

// Why a frame that stays Incomplete at the end of its input is refused.
QString cutShortFrameError(const QByteArray& received);

} // namespace korvani
