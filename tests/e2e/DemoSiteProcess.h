#pragma once
// What the end-to-end tests share: the demo site as a process of its own,
// answering as every host through http_proxy and logging each request, and
// the gentle end of a program under test.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace korvani::test {

class DemoSiteProcess {
public:
    DemoSiteProcess() = default;
    ~DemoSiteProcess() { stop(); }
    DemoSiteProcess(const DemoSiteProcess&) = delete;
    DemoSiteProcess& operator=(const DemoSiteProcess&) = delete;

    // Starts the site on a free port, its requests logged to `logFile`, and
    // points this process's http_proxy at it; `options` go to the site as
    // they are. An empty result is success; otherwise it says what went wrong.
    QString start(const QString& logFile, const QStringList& options = {});
    void stop();

    quint16 port() const { return m_port; }
    QString proxy() const; // "http://127.0.0.1:PORT"
    // Every address asked for so far, in order.
    QStringList requestedUrls() const;

private:
    QProcess m_site;
    QString m_logFile;
    quint16 m_port = 0;
};

// SIGTERM, as a desktop ends a program, then a kill if it is not gone in time.
void endProgram(QProcess& program);

// The folders a program under test keeps to itself, below `home`: the
// runtime folder made private (mode 0700), as the hand-over's socket needs.
bool makeProgramHome(const QString& home);

// Starts the real window `program` with its XDG folders below `home`, every
// host through `site`, in a real X window, and waits until its start-up
// steps are done (the advert strip has asked for its page once more). With
// `loggingRules` (QT_LOGGING_RULES entries) its standard error is kept for
// the test to read; otherwise it is passed on. An empty result is success;
// otherwise it says what went wrong.
QString startWindowProgram(QProcess& program, const QString& executable, const QString& home,
                           const DemoSiteProcess& site, const QStringList& arguments = {},
                           const QString& loggingRules = {});

// `playerctl -p korvani ARGUMENTS`' output, trimmed ("(no answer)" when it hangs).
QString playerctl(const QStringList& arguments);

} // namespace korvani::test
