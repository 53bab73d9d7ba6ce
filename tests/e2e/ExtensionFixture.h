#pragma once
// What the two browser-extension tests share: a home of their own with the
// demo site and the real korvani running in it, the native-messaging host
// manifest naming the built korvani-open, the environment the browser (and
// so korvani-open) runs in, and the check that a link sent from the browser
// played in the running window.

#include "e2e/DemoSiteProcess.h"

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <utility>

namespace korvani::test {

class ExtensionFixture {
public:
    // `hostProgram`: the built korvani-open, which the host manifest names.
    explicit ExtensionFixture(QString hostProgram) : m_hostProgram(std::move(hostProgram)) {}

    // The site, then korvani. An empty result is success; otherwise it says
    // what went wrong.
    QString start(const QString& korvaniExecutable);
    void stop();

    QString homePath(const QString& relative) const { return m_home.filePath(relative); }
    const DemoSiteProcess& site() const { return m_site; }
    bool korvaniRunning() const { return m_korvani.state() == QProcess::Running; }
    QStringList requestedUrls() const { return m_site.requestedUrls(); }

    // The host manifest in `folder`, allowing the extension through
    // `allowKey` ("allowed_origins" for Chromium, "allowed_extensions" for
    // Firefox).
    bool writeHostManifest(const QString& folder, const QString& allowKey, const QJsonArray& allowed) const;
    // The browser's environment: korvani-open inherits it, and with it this
    // home's runtime folder.
    QProcessEnvironment browserEnvironment() const;

    // The first album link among `links`.
    static QString albumLink(const QJsonArray& links);
    // The player page of the first episode `link` lists; empty when none.
    static QString firstPlayerPage(const QString& link);
    // Waits until the running window, sent `link` after request `before`,
    // has fetched it and then requested `player`. An empty result is
    // success; otherwise it says what was seen.
    QString waitUntilLinkPlays(const QString& link, const QString& player, qsizetype before) const;

private:
    QString m_hostProgram;
    QTemporaryDir m_home;
    DemoSiteProcess m_site;
    QProcess m_korvani;
};

bool WriteFile(const QString& path, const QByteArray& bytes);

} // namespace korvani::test
