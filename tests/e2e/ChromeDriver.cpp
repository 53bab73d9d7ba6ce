/*
 * Drives the browser by blocking HTTP calls: navigate() and the execute methods build a path and a
 * JSON body, and command() posts them to the loopback port and waits in a local event loop for the
 * reply. start() has to come first because it learns the port, then openSession(), because the
 * later paths contain its session id. Each command overwrites m_lastError, so the text must be
 * read before the next one is sent.
 */
#include "ChromeDriver.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

namespace {
// A transfer that stalls for this long is aborted, which also finishes the reply and so ends the
// wait in command().
constexpr int kCommandTimeoutMs = 60000;
}

ChromeDriver::~ChromeDriver()
{
    quit();
}

QString ChromeDriver::start(const QString& program, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    // Merged, so that what the driver prints on either stream ends up in the failure text below.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, so the number has to be read back from the output.
    m_process.start(program, {QStringLiteral("--port=0")});
    if (!m_process.waitForStarted())
        return m_process.errorString();
    // "ChromeDriver was started successfully on port N."
    static const QRegularExpression started(QStringLiteral("successfully on port (\\d+)"));
    QByteArray output;
    // Ten seconds of silence or the end of the process stops the loop with m_port still 0, which
    // is the failure sign.
    while (m_port == 0 && m_process.waitForReadyRead(10000)) {
        output += m_process.readAll();
        const auto match = started.match(QString::fromUtf8(output));
        if (match.hasMatch())
            m_port = static_cast<quint16>(match.captured(1).toUInt());
    }
    return m_port == 0 ? QStringLiteral("chromedriver did not start: ") + QString::fromUtf8(output) : QString();
}

QString ChromeDriver::openSession(const QString& browser, const QStringList& browserArguments)
{
    const QJsonObject options{{QStringLiteral("binary"), browser},
                              {QStringLiteral("args"), QJsonArray::fromStringList(browserArguments)}};
    const QJsonObject capabilities{
        {QStringLiteral("alwaysMatch"), QJsonObject{{QStringLiteral("goog:chromeOptions"), options}}}};
    const QJsonValue value = command("POST", QStringLiteral("/session"), {{QStringLiteral("capabilities"), capabilities}});
    // A failed command has no such member, so the id comes out empty and m_lastError tells why.
    m_session = value[QLatin1String("sessionId")].toString();
    return m_session.isEmpty() ? m_lastError : QString();
}

void ChromeDriver::quit()
{
    // The session goes first, while the driver still answers: deleting it is what makes the driver
    // close the browser. With the id cleared and the process gone, a second call, such as the
    // destructor's, does nothing.
    if (!m_session.isEmpty())
        command("DELETE", QStringLiteral("/session/") + m_session);
    m_session.clear();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

QJsonValue ChromeDriver::navigate(const QString& url)
{
    return command("POST", QStringLiteral("/session/%1/url").arg(m_session), {{QStringLiteral("url"), url}});
}

QJsonValue ChromeDriver::execute(const QString& script, const QJsonArray& arguments)
{
    return command("POST", QStringLiteral("/session/%1/execute/sync").arg(m_session),
                   {{QStringLiteral("script"), script}, {QStringLiteral("args"), arguments}});
}

QJsonValue ChromeDriver::executeAsync(const QString& script, const QJsonArray& arguments)
{
    return command("POST", QStringLiteral("/session/%1/execute/async").arg(m_session),
                   {{QStringLiteral("script"), script}, {QStringLiteral("args"), arguments}});
}

QJsonValue ChromeDriver::command(const QByteArray& method, const QString& path, const QJsonObject& body)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kCommandTimeoutMs);
    // Only a POST carries the JSON body; the DELETE in quit() goes out with none.
    const QByteArray payload = method == "POST" ? QJsonDocument(body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonValue value = answer.value(QLatin1String("value"));
    // The protocol's own error, an object with "error" and "message" inside "value", says more
    // than the HTTP status and is preferred. Without either kind of error the text becomes empty.
    m_lastError = value[QLatin1String("error")].isString()
                      ? value[QLatin1String("error")].toString() + QStringLiteral(": ") + value[QLatin1String("message")].toString()
                      : (reply->error() != QNetworkReply::NoError ? reply->errorString() : QString());
    reply->deleteLater();
    return value;
}
