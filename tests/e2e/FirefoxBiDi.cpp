/*
 * Speaks WebDriver BiDi to Firefox over a hand-made websocket on a blocking socket. start()
 * launches the browser, reads the port from its output, upgrades the connection and opens the
 * session; the other calls go through command(), which sends one JSON message with sendFrame() and
 * reads with nextMessage() until the answer with its id arrives. Bytes received but not yet used
 * stay in m_buffer, shared by the upgrade and the frame reader, so its front has to be the start
 * of a frame whenever nextMessage() is called.
 */
#include "FirefoxBiDi.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstring>

namespace {

// Applies to each single wait, not to a whole command: one that receives several messages may take
// longer.
constexpr int kCommandTimeoutMs = 60000;

// Frame types from the websocket standard. Binary frames are left out, so one of them ends
// nextMessage() with an empty result.
enum Opcode : quint8 { kContinuation = 0x0, kText = 0x1, kClose = 0x8, kPing = 0x9, kPong = 0xA };

} // namespace

FirefoxBiDi::~FirefoxBiDi()
{
    quit();
}

QString FirefoxBiDi::start(const QString& program, const QString& profile, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // --no-remote keeps this launch from being handed to a Firefox that already runs, and port 0
    // lets the system choose a free one.
    m_process.start(program, {QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile,
                              QStringLiteral("--remote-debugging-port=0"), QStringLiteral("--remote-allow-system-access")});
    if (!m_process.waitForStarted())
        return m_process.errorString();
    static const QRegularExpression listening(QStringLiteral("WebDriver BiDi listening on ws://127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    quint16 port = 0;
    while (port == 0 && m_process.waitForReadyRead(kCommandTimeoutMs)) {
        output += m_process.readAll();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch())
            port = static_cast<quint16>(match.captured(1).toUInt());
    }
    if (port == 0)
        return QStringLiteral("firefox did not start its WebDriver BiDi server: ") + QString::fromUtf8(output);

    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!m_socket.waitForConnected(kCommandTimeoutMs))
        return m_socket.errorString();
    // The handshake asks for a random 16-byte key in Base64. fillRange() counts in 32-bit words,
    // hence 16 / 4 = 4.
    QByteArray key(16, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
    m_socket.write("GET /session HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key.toBase64() +
                   "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // One deadline covers the whole response header, however many pieces it arrives in.
    QDeadlineTimer deadline(kCommandTimeoutMs);
    while (!m_buffer.contains("\r\n\r\n") && m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        m_buffer += m_socket.readAll();
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0 || !m_buffer.startsWith("HTTP/1.1 101"))
        return QStringLiteral("no websocket upgrade: ") + QString::fromUtf8(m_buffer.left(200));
    // Only the header and its four closing bytes go: anything behind them is already the first
    // websocket frame.
    m_buffer.remove(0, end + 4);

    // The session has to exist before the other commands are accepted. Its result is never empty
    // on success, so an empty object means failure.
    if (command(QStringLiteral("session.new"), {{QStringLiteral("capabilities"), QJsonObject()}}).isEmpty())
        return m_lastError;
    const QJsonObject tree = command(QStringLiteral("browsingContext.getTree"), {});
    // The first top-level context is the tab that navigate() and evaluate() work in. If any step
    // of this path is missing, the id is simply empty.
    m_context = tree[QLatin1String("contexts")][0][QLatin1String("context")].toString();
    return m_context.isEmpty() ? QStringLiteral("no browsing context: ") + m_lastError : QString();
}

void FirefoxBiDi::quit()
{
    // The session can only be ended over a live connection; after a failed start() just the
    // process is left to stop.
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        command(QStringLiteral("session.end"), {});
        m_socket.disconnectFromHost();
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

QString FirefoxBiDi::installExtension(const QString& folder)
{
    const QJsonObject data{{QStringLiteral("type"), QStringLiteral("path")}, {QStringLiteral("path"), folder}};
    return command(QStringLiteral("webExtension.install"), {{QStringLiteral("extensionData"), data}})
        .value(QLatin1String("extension"))
        .toString();
}

bool FirefoxBiDi::navigate(const QString& url)
{
    // Extension pages never report a finished navigation; the document is
    // waited for instead.
    const QJsonObject navigated = command(QStringLiteral("browsingContext.navigate"),
                                          {{QStringLiteral("context"), m_context},
                                           {QStringLiteral("url"), url},
                                           {QStringLiteral("wait"), QStringLiteral("none")}});
    // A successful navigation answers with at least its address, so an empty object means that the
    // command failed.
    if (navigated.isEmpty())
        return false;
    const QString loaded = QStringLiteral(R"(new Promise((resolve) => {
        const check = () => location.href === %1 && document.readyState === "complete"
            ? resolve(true) : setTimeout(check, 20);
        check();
    }))")
                               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact).mid(1).chopped(1)));
    // The deadline is checked only between evaluations; one that is under way runs until its own
    // answer or timeout.
    QDeadlineTimer deadline(kCommandTimeoutMs);
    while (!deadline.hasExpired()) {
        // The page that was there may go away under the evaluation: try again.
        if (evaluate(loaded).toBool())
            return true;
    }
    return false;
}

QJsonValue FirefoxBiDi::evaluate(const QString& expression)
{
    const QJsonObject result = command(QStringLiteral("script.evaluate"),
                                       {{QStringLiteral("expression"), expression},
                                        {QStringLiteral("target"), QJsonObject{{QStringLiteral("context"), m_context}}},
                                        {QStringLiteral("awaitPromise"), true}});
    // A script that throws is still an answered command, so command() has cleared m_lastError and
    // the exception is stored here. An empty result means the command itself failed, and its error
    // text is kept.
    if (result.value(QLatin1String("type")).toString() != QLatin1String("success")) {
        if (!result.isEmpty())
            m_lastError = QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact));
        return QJsonValue::Undefined;
    }
    // The outer "result" wraps a typed value: {"type": "string", "value": "x"} gives "x". A script
    // result of undefined has no "value" and gives an undefined value too, but with lastError()
    // empty.
    return result[QLatin1String("result")][QLatin1String("value")];
}

QJsonObject FirefoxBiDi::command(const QString& method, const QJsonObject& params)
{
    // Ids start at 1. An event has no id and reads as 0 below, so it can never be taken for an
    // answer.
    const int id = ++m_lastId;
    const QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!sendFrame(kText, QJsonDocument(message).toJson(QJsonDocument::Compact))) {
        m_lastError = method + QStringLiteral(": cannot send: ") + m_socket.errorString();
        return {};
    }
    for (;;) {
        const QByteArray text = nextMessage();
        if (text.isEmpty()) {
            m_lastError = method + QStringLiteral(": no answer");
            return {};
        }
        const QJsonObject answer = QJsonDocument::fromJson(text).object();
        if (answer.value(QLatin1String("id")).toInt() != id)
            continue; // an event, or the answer to an abandoned command
        if (answer.value(QLatin1String("type")).toString() == QLatin1String("error")) {
            m_lastError = method + QStringLiteral(": ") + answer.value(QLatin1String("error")).toString() +
                          QStringLiteral(": ") + answer.value(QLatin1String("message")).toString();
            return {};
        }
        m_lastError.clear();
        // A command may succeed with an empty result, which looks like failure to the caller; only
        // the cleared m_lastError tells them apart.
        return answer.value(QLatin1String("result")).toObject();
    }
}

bool FirefoxBiDi::sendFrame(quint8 opcode, const QByteArray& payload)
{
    // A client masks every frame it sends.
    QByteArray frame;
    // The top bit marks the final frame: each message is sent whole in one frame.
    frame.append(static_cast<char>(0x80 | opcode));
    const quint64 size = static_cast<quint64>(payload.size());
    // The length takes the shortest of three forms, high byte first. 125 fits beside the mask bit;
    // 300 is sent as the marker 126 and the bytes 0x01 0x2C; 70000 as the marker 127 and eight
    // bytes.
    if (size < 126) {
        frame.append(static_cast<char>(0x80 | size));
    } else if (size <= 0xFFFF) {
        frame.append(static_cast<char>(0x80 | 126));
        frame.append(static_cast<char>(size >> 8)).append(static_cast<char>(size & 0xFF));
    } else {
        frame.append(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(static_cast<char>((size >> shift) & 0xFF));
    }
    // A fresh mask for each frame. Its byte order does not matter, as the same four bytes are sent
    // and applied.
    const quint32 maskWord = QRandomGenerator::global()->generate();
    char mask[4];
    std::memcpy(mask, &maskWord, sizeof mask);
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    m_socket.write(frame);
    // waitForBytesWritten() also returns false when nothing is left to write, so an empty write
    // queue counts as sent.
    return m_socket.waitForBytesWritten(kCommandTimeoutMs) || m_socket.bytesToWrite() == 0;
}

QByteArray FirefoxBiDi::nextMessage()
{
    // Collects the fragments of one message: "ab" in a text frame that is not final and "c" in a
    // final continuation return "abc". Control frames may come between them and leave it as it is.
    QByteArray message;
    for (;;) {
        // Nothing is taken from m_buffer until the whole frame is there, so the offsets below all
        // count from the frame's first byte.
        if (!waitForBytes(2))
            return {};
        const auto byte0 = static_cast<quint8>(m_buffer[0]);
        const auto byte1 = static_cast<quint8>(m_buffer[1]);
        const bool final = (byte0 & 0x80) != 0;
        const quint8 opcode = byte0 & 0x0F;
        const bool masked = (byte1 & 0x80) != 0;
        quint64 size = byte1 & 0x7F;
        qsizetype header = 2;
        // 126 and 127 are not lengths but say that 2 or 8 length bytes follow. The bytes 0x01 0x2C
        // give 1 * 256 + 44 = 300.
        if (size == 126 || size == 127) {
            const int lengthBytes = size == 126 ? 2 : 8;
            if (!waitForBytes(header + lengthBytes))
                return {};
            size = 0;
            for (int i = 0; i < lengthBytes; ++i)
                size = (size << 8) | static_cast<quint8>(m_buffer[header + i]);
            header += lengthBytes;
        }
        const qsizetype maskAt = header;
        if (masked)
            header += 4;
        if (!waitForBytes(header + static_cast<qsizetype>(size)))
            return {};
        QByteArray payload = m_buffer.mid(header, static_cast<qsizetype>(size));
        if (masked) {
            // XOR with the same mask undoes it. The mask is read from m_buffer, so this has to
            // come before the frame is removed.
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<char>(payload[i] ^ m_buffer[maskAt + i % 4]);
        }
        // Bytes beyond this frame stay as the start of the next one.
        m_buffer.remove(0, header + static_cast<qsizetype>(size));

        switch (opcode) {
        case kPing:
            // A pong has to carry the ping's payload back. Left unanswered, pings could make the
            // other side drop the connection.
            sendFrame(kPong, payload);
            continue;
        case kPong:
            continue;
        case kClose:
            // Fragments gathered so far are dropped; command() reports the empty result as no
            // answer.
            return {};
        case kText:
        case kContinuation:
            message += payload;
            if (final)
                return message;
            continue;
        default:
            return {};
        }
    }
}

// `count` is the size m_buffer has to reach, not how much more to read: a header asks for 2, then
// for 4 with a two-byte length. More than that may arrive and is kept.
bool FirefoxBiDi::waitForBytes(qsizetype count)
{
    QDeadlineTimer deadline(kCommandTimeoutMs);
    while (m_buffer.size() < count) {
        if (deadline.hasExpired() || !m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
        m_buffer += m_socket.readAll();
    }
    return true;
}
