#include "e2e/DemoSiteProcess.h"

#include "support/ProxyEnvironment.h"

#include <QFile>

#include <csignal>

namespace korvani::test {

QString DemoSiteProcess::start(const QString& logFile)
{
    m_logFile = logFile;
    m_site.start(QStringLiteral(KORVANI_DEMO_SITE), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), logFile});
    if (!m_site.waitForStarted())
        return QStringLiteral("the demo site did not start: ") + m_site.errorString();
    // Its first line names the port it took.
    if (!m_site.waitForReadyRead(10000))
        return QStringLiteral("the demo site did not name its port");
    m_port = static_cast<quint16>(m_site.readLine().trimmed().split(' ').value(1).toUInt());
    if (m_port == 0)
        return QStringLiteral("the demo site named no port");
    qputenv("http_proxy", proxy().toUtf8());
    ClearProxyBypass();
    return {};
}

void DemoSiteProcess::stop()
{
    if (m_site.state() == QProcess::NotRunning)
        return;
    m_site.kill();
    m_site.waitForFinished();
}

QString DemoSiteProcess::proxy() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QStringList DemoSiteProcess::requestedUrls() const
{
    QStringList urls;
    QFile file(m_logFile);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                urls << QString::fromUtf8(line.split('\t').value(1));
        }
    }
    return urls;
}

void endProgram(QProcess& program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!program.waitForFinished(15000))
        program.kill();
}

} // namespace korvani::test
