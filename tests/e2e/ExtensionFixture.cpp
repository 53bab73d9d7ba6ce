/*
 * Sets up the site and korvani in one temporary home, then judges a link sent from the browser by
 * the site's request log alone. A test takes the player address from firstPlayerPage(), notes how
 * many requests there are, has the browser send the link, and passes all three to
 * waitUntilLinkPlays().
 */
#include "e2e/ExtensionFixture.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "web/PageRequest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace korvani::test {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString ExtensionFixture::start(const QString& korvaniExecutable)
{
    if (!m_home.isValid())
        return QStringLiteral("no temporary folder");
    if (!makeProgramHome(m_home.path()))
        return QStringLiteral("no program home in ") + m_home.path();
    // The site comes before korvani, whose proxy address contains the site's port and whose
    // start-up is recognised in the site's log.
    if (QString started = m_site.start(m_home.filePath(QStringLiteral("requests.log"))); !started.isEmpty())
        return started;
    return startWindowProgram(m_korvani, korvaniExecutable, m_home.path(), m_site);
}

void ExtensionFixture::stop()
{
    // The reverse of the start: korvani ends while the site it talks to still answers.
    endProgram(m_korvani);
    m_site.stop();
}

bool ExtensionFixture::writeHostManifest(const QString& folder, const QString& allowKey, const QJsonArray& allowed) const
{
    // Browsers look a native-messaging host up by name, so "name" has to equal the manifest's file
    // name without ".json".
    const QJsonObject host{{QStringLiteral("name"), QStringLiteral("org.trelvane.korvani")},
                           {QStringLiteral("description"), QStringLiteral("Korvani")},
                           {QStringLiteral("path"), m_hostProgram},
                           {QStringLiteral("type"), QStringLiteral("stdio")},
                           {allowKey, allowed}};
    return QDir().mkpath(folder) &&
           WriteFile(folder + QStringLiteral("/org.trelvane.korvani.json"), QJsonDocument(host).toJson());
}

QProcessEnvironment ExtensionFixture::browserEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This has to be the runtime folder startWindowProgram() gave korvani, or a host started by
    // the browser would work in a different one from the running window.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    return environment;
}

QString ExtensionFixture::albumLink(const QJsonArray& links)
{
    // An entry that is not a string reads as empty text and is passed over.
    for (const QJsonValue& link : links) {
        if (link.toString().contains(QStringLiteral("/albumplay/")))
            return link.toString();
    }
    return {};
}

QString ExtensionFixture::firstPlayerPage(const QString& link)
{
    // The test process fetches the page here, not the window. Take `before` after this call, so
    // that this fetch cannot pass for the window's.
    const EpisodeRows rows = scanPage(link, HttpRequestText(link, kMethodGet, QString(), kVideoPageCharset));
    return rows.isEmpty() ? QString() : playerAddress(rows.first().code);
}

QString ExtensionFixture::waitUntilLinkPlays(const QString& link, const QString& player, qsizetype before) const
{
    // The running window lists the link's episodes and plays the first.
    const bool played = QTest::qWaitFor([&] { return requestedUrls().mid(before).contains(player); }, 60000);
    // Read once more after the wait, so that the order check and both messages use one snapshot.
    // With `before` at 3 and five requests logged, it holds the last two.
    const QStringList after = requestedUrls().mid(before);
    if (!played)
        return QStringLiteral("never requested ") + player + QStringLiteral("; requested: ") +
               after.join(QStringLiteral(", "));
    // indexOf() gives -1 for a link never requested, which would otherwise count as earlier than
    // the player. Requests of link, then player, give 0 and 1 and pass.
    if (after.indexOf(link) < 0 || after.indexOf(link) > after.indexOf(player))
        return QStringLiteral("the player page came before the link's page: ") + after.join(QStringLiteral(", "));
    return {};
}

} // namespace korvani::test
