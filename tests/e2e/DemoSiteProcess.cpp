/*
 * Runs the demo site and the window program as child processes for the end-to-end tests and
 * watches them from outside. The site reports its port on standard output, and the proxy address
 * built from it goes into this process's environment and the program's. The site's request log is
 * the shared evidence: it is read afresh on each query, and start-up counts as done once a new
 * advert request appears there. So the site must be started before the program.
 */
#include "e2e/DemoSiteProcess.h"

#include "common/Hosts.h"
#include "support/ProxyEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

namespace korvani::test {

QString DemoSiteProcess::start(const QString& logFile, const QStringList& options)
{
    m_logFile = logFile;
    m_site.start(QStringLiteral(KORVANI_DEMO_SITE),
                 QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), logFile} + options);
    if (!m_site.waitForStarted())
        return QStringLiteral("the demo site did not start: ") + m_site.errorString();
    // Its first line names the port it took.
    if (!m_site.waitForReadyRead(10000))
        return QStringLiteral("the demo site did not name its port");
    // The port is the second space-separated word, so "port 40123" gives 40123. A missing or
    // non-numeric word becomes 0, which the next check turns into an error.
    m_port = static_cast<quint16>(m_site.readLine().trimmed().split(' ').value(1).toUInt());
    if (m_port == 0)
        return QStringLiteral("the demo site named no port");
    qputenv("http_proxy", proxy().toUtf8());
    ClearProxyBypass();
    return {};
}

void DemoSiteProcess::stop()
{
    // The destructor calls this too, so a site already stopped by hand must pass through quietly.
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
        // Fields are separated by tabs and the address is the second. The newline ending the log
        // leaves an empty last piece, which is skipped.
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

bool makeProgramHome(const QString& home)
{
    const QString runtime = home + QStringLiteral("/runtime");
    return QDir().mkpath(runtime) && QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString startWindowProgram(QProcess& program, const QString& executable, const QString& home,
                           const DemoSiteProcess& site, const QStringList& arguments, const QString& loggingRules)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("http_proxy"), site.proxy());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // a real X window
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    if (!loggingRules.isEmpty()) {
        // Qt lets the later of two matching rules win, so the test's rules go after the inherited
        // ones.
        const QString inherited = environment.value(QStringLiteral("QT_LOGGING_RULES"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           inherited.isEmpty() ? loggingRules : inherited + QLatin1Char(';') + loggingRules);
    }
    program.setProcessEnvironment(environment);
    // Forwarding one channel leaves the other readable through the QProcess: with logging rules
    // that is standard error, without them standard output.
    program.setProcessChannelMode(loggingRules.isEmpty() ? QProcess::ForwardedErrorChannel : QProcess::ForwardedOutputChannel);
    // A restart against the same site: the strip's earlier requests do not count.
    const auto advertRequests = [&] { return site.requestedUrls().count(kAdvertPage); };
    // Counted before the launch, or a quick request could be taken for an old one. With 2 logged
    // earlier, the wait ends at the third.
    const qsizetype before = advertRequests();
    program.start(executable, arguments);
    if (!program.waitForStarted())
        return QStringLiteral("the program did not start: ") + program.errorString();
    if (!QTest::qWaitFor([&] { return advertRequests() > before; }, 60000)) {
        return program.state() == QProcess::NotRunning
            ? QStringLiteral("the program ended with status %1 before its start-up steps did").arg(program.exitCode())
            : QStringLiteral("the program's start-up steps did not end");
    }
    return {};
}

QString playerctl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("korvani")} + arguments);
    // Also false when playerctl could not be started, so that too gives "(no answer)".
    if (!process.waitForFinished(10000))
        return QStringLiteral("(no answer)");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace korvani::test
