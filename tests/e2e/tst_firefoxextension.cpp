// The way in from Firefox: Debian's Firefox ESR, headless and driven over
// WebDriver BiDi, with the extension installed into a fresh profile, the
// built korvani-open registered in the user's native-messaging folder, the
// demo site as its proxy and the real korvani running under Xvfb. As with
// Chromium, the context menu's click handler is called from an extension
// page: the extension's own code and the real native-messaging path.

#include "FirefoxBiDi.h"
#include "e2e/DemoSiteProcess.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "support/ProxyEnvironment.h"
#include "web/PageRequest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>

using namespace korvani;

namespace {

const QString kChannelPage = QStringLiteral("http://tv.videosite.example/");
const QString kExtensionId = QStringLiteral("korvani@trelvane.example");

// The menu's click handler on a link of the channel page; korvani-open's answer as JSON.
const QString kClickMenu = QStringLiteral(R"((async () => {
    const extension = await import(browser.runtime.getURL("korvani.js"));
    return JSON.stringify(await extension.playInKorvani(
        {menuItemId: extension.kMenuItemId, linkUrl: %1, pageUrl: %2}, undefined));
})())");

QString JsString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestFirefoxExtension : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void channelLinkPlaysInTheRunningWindow();
    void scriptLinkIsRefusedWithAReason();
    void optionsPageSendsATypedAddress();

private:
    void startSite();
    void startKorvani();
    void startBrowser();
    QStringList requestedUrls() const;
    QString optionsPage() const { return QStringLiteral("moz-extension://%1/options.html").arg(m_pagesUuid); }
    QJsonObject clickMenuOnLink(const QString& link);

    QTemporaryDir m_home;
    QString m_firefox;
    QString m_pagesUuid;
    test::DemoSiteProcess m_site;
    QProcess m_korvani;
    FirefoxBiDi m_browser;
};

void TestFirefoxExtension::initTestCase()
{
    m_firefox = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
    if (m_firefox.isEmpty())
        QSKIP("Debian's firefox-esr package is not installed (scripts/install-deps.sh test installs it)");
    QVERIFY(m_home.isValid());
    QVERIFY(test::makeProgramHome(m_home.path()));
    startSite();
    startKorvani();
    startBrowser();
}

void TestFirefoxExtension::cleanupTestCase()
{
    m_browser.quit();
    test::endProgram(m_korvani);
    m_site.stop();
}

void TestFirefoxExtension::startSite()
{
    const QString started = m_site.start(m_home.filePath(QStringLiteral("requests.log")));
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestFirefoxExtension::startKorvani()
{
    const QString started =
        test::startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home.path(), m_site);
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestFirefoxExtension::startBrowser()
{
    // The user's own native-messaging folder, which Firefox reads before the
    // system's, names the built host.
    const QString hosts = m_home.filePath(QStringLiteral(".mozilla/native-messaging-hosts"));
    QVERIFY(QDir().mkpath(hosts));
    const QJsonObject host{{QStringLiteral("name"), QStringLiteral("org.trelvane.korvani")},
                           {QStringLiteral("description"), QStringLiteral("Korvani")},
                           {QStringLiteral("path"), QStringLiteral(KORVANI_OPEN)},
                           {QStringLiteral("type"), QStringLiteral("stdio")},
                           {QStringLiteral("allowed_extensions"), QJsonArray{kExtensionId}}};
    QVERIFY(WriteFile(hosts + QStringLiteral("/org.trelvane.korvani.json"), QJsonDocument(host).toJson()));

    // A fresh profile: the demo site as its proxy for every host, and the
    // extension's pages at an address fixed in advance.
    const QString profile = m_home.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(profile));
    m_pagesUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray uuids = QJsonDocument(QJsonObject{{kExtensionId, m_pagesUuid}}).toJson(QJsonDocument::Compact);
    const QByteArray prefs =
        "user_pref(\"network.proxy.type\", 1);\n"
        "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
        "user_pref(\"network.proxy.http_port\", " + QByteArray::number(m_site.port()) + ");\n"
        "user_pref(\"network.proxy.no_proxies_on\", \"\");\n"
        "user_pref(\"extensions.webextensions.uuids\", " +
        QJsonDocument(QJsonArray{QString::fromUtf8(uuids)}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ");\n";
    QVERIFY(WriteFile(profile + QStringLiteral("/user.js"), prefs));

    // korvani-open inherits the browser's environment: this runtime folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("MOZ_HEADLESS"), QStringLiteral("1"));
    const QString started = m_browser.start(m_firefox, profile, environment);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QCOMPARE(m_browser.installExtension(QStringLiteral(KORVANI_EXTENSION_DIR)), kExtensionId);
}

QStringList TestFirefoxExtension::requestedUrls() const
{
    return m_site.requestedUrls();
}

QJsonObject TestFirefoxExtension::clickMenuOnLink(const QString& link)
{
    if (!m_browser.navigate(optionsPage()))
        return {{QStringLiteral("navigation"), m_browser.lastError()}};
    const QJsonValue answer = m_browser.evaluate(kClickMenu.arg(JsString(link), JsString(kChannelPage)));
    return answer.isString() ? QJsonDocument::fromJson(answer.toString().toUtf8()).object()
                             : QJsonObject{{QStringLiteral("evaluation"), m_browser.lastError()}};
}

void TestFirefoxExtension::channelLinkPlaysInTheRunningWindow()
{
    QVERIFY2(m_browser.navigate(kChannelPage), qPrintable(m_browser.lastError()));
    const QJsonValue links = m_browser.evaluate(QStringLiteral(
        "JSON.stringify([...document.querySelectorAll('a[target=_blank]')].map((a) => a.href))"));
    QString link;
    for (const QJsonValue& candidate : QJsonDocument::fromJson(links.toString().toUtf8()).array()) {
        if (candidate.toString().contains(QStringLiteral("/albumplay/"))) {
            link = candidate.toString();
            break;
        }
    }
    QVERIFY2(!link.isEmpty(), qPrintable(m_browser.lastError()));
    const EpisodeRows rows = scanPage(link, HttpRequestText(link, kMethodGet, QString(), kVideoPageCharset));
    QVERIFY(!rows.isEmpty());

    const qsizetype before = requestedUrls().size();
    QCOMPARE(clickMenuOnLink(link), QJsonObject({{QStringLiteral("ok"), true}}));

    // The running window lists the link's episodes and plays the first.
    const QString player = playerAddress(rows.first().code);
    QTRY_VERIFY_WITH_TIMEOUT(requestedUrls().mid(before).contains(player), 60000);
    const QStringList after = requestedUrls().mid(before);
    QVERIFY(after.indexOf(link) >= 0 && after.indexOf(link) < after.indexOf(player));
    QCOMPARE(m_korvani.state(), QProcess::Running);
}

void TestFirefoxExtension::scriptLinkIsRefusedWithAReason()
{
    const QJsonObject answer = clickMenuOnLink(QStringLiteral("javascript:void(0)"));
    QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("not an http or https address"));
}

void TestFirefoxExtension::optionsPageSendsATypedAddress()
{
    const QString single = QStringLiteral("http://www.videosite.example/programs/view/8CM7kuR4cG8/");
    const qsizetype before = requestedUrls().size();
    QVERIFY2(m_browser.navigate(optionsPage()), qPrintable(m_browser.lastError()));
    const QJsonValue outcome = m_browser.evaluate(QStringLiteral(R"(new Promise((resolve) => {
        const outcome = document.getElementById("outcome");
        new MutationObserver(() => resolve(outcome.textContent)).observe(outcome, {childList: true});
        document.getElementById("address").value = %1;
        document.getElementById("play").requestSubmit();
    }))").arg(JsString(single)));
    QCOMPARE(outcome.toString(), QStringLiteral("已交给Korvani"));
    QTRY_VERIFY_WITH_TIMEOUT(requestedUrls().mid(before).contains(playerAddress(QStringLiteral("8CM7kuR4cG8"))), 60000);
}

QTEST_GUILESS_MAIN(TestFirefoxExtension)
#include "tst_firefoxextension.moc"
