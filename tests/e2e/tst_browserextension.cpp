// The way in from a real web browser: Debian's Chromium, headless, with the
// unpacked extension in a fresh profile whose NativeMessagingHosts folder
// registers the built korvani-open, the demo site as its proxy, and the real
// korvani running under Xvfb. WebDriver cannot click the browser's own
// context menu, so the test calls the menu's click handler from an
// extension page: the extension's own code and the real native-messaging
// path.

#include "ChromeDriver.h"
#include "e2e/DemoSiteProcess.h"

#include "common/Hosts.h"
#include "common/Product.h"
#include "web/PageRequest.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "support/ProxyEnvironment.h"
#include "web/PageRequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace korvani;

namespace {

const QString kChannelPage = QStringLiteral("http://tv.videosite.example/");

// A link's address as the context menu reports it, sent through the menu's
// click handler; the callback gets korvani-open's answer.
const QString kClickMenu = QStringLiteral(R"(
    const [linkUrl, pageUrl, done] = arguments;
    import(chrome.runtime.getURL("korvani.js"))
        .then((extension) => extension.playInKorvani({menuItemId: extension.kMenuItemId, linkUrl, pageUrl}, undefined))
        .then(done, (error) => done({thrown: String(error)}));
)");

// Chromium's id for an extension: the first 32 hex digits of the SHA-256 of
// its public key, each digit mapped 0 → a … f → p.
QString ExtensionId(const QByteArray& base64Key)
{
    QString id;
    for (const char digit : QCryptographicHash::hash(QByteArray::fromBase64(base64Key), QCryptographicHash::Sha256).toHex().left(32))
        id += QLatin1Char(static_cast<char>('a' + QByteArray(1, digit).toInt(nullptr, 16)));
    return id;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestBrowserExtension : public QObject {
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
    QJsonValue clickMenuOnLink(const QString& link);

    QTemporaryDir m_home;
    QString m_chromium;
    QString m_chromedriver;
    QString m_extensionId;
    test::DemoSiteProcess m_site;
    QProcess m_korvani;
    ChromeDriver m_driver;
};

void TestBrowserExtension::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    m_chromedriver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (m_chromium.isEmpty() || m_chromedriver.isEmpty())
        QSKIP("Debian's chromium and chromium-driver packages are not installed (scripts/install-deps.sh installs them)");
    QVERIFY(m_home.isValid());

    QFile manifest(QStringLiteral(KORVANI_EXTENSION_DIR "/manifest.json"));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    m_extensionId = ExtensionId(QJsonDocument::fromJson(manifest.readAll())[QLatin1String("key")].toString().toLatin1());
    // The id the installed host manifests allow.
    QCOMPARE(m_extensionId, QStringLiteral(KORVANI_EXTENSION_ID));

    QVERIFY(test::makeProgramHome(m_home.path()));
    startSite();
    startKorvani();
    startBrowser();
}

void TestBrowserExtension::cleanupTestCase()
{
    m_driver.quit();
    test::endProgram(m_korvani);
    m_site.stop();
}

void TestBrowserExtension::startSite()
{
    const QString started = m_site.start(m_home.filePath(QStringLiteral("requests.log")));
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestBrowserExtension::startKorvani()
{
    const QString started =
        test::startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home.path(), m_site);
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void TestBrowserExtension::startBrowser()
{
    // A fresh profile whose own native-messaging folder names the built host.
    const QString profile = m_home.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(profile + QStringLiteral("/NativeMessagingHosts")));
    const QJsonObject host{{QStringLiteral("name"), QStringLiteral("org.trelvane.korvani")},
                           {QStringLiteral("description"), QStringLiteral("Korvani")},
                           {QStringLiteral("path"), QStringLiteral(KORVANI_OPEN)},
                           {QStringLiteral("type"), QStringLiteral("stdio")},
                           {QStringLiteral("allowed_origins"),
                            QJsonArray{QStringLiteral("chrome-extension://%1/").arg(m_extensionId)}}};
    QVERIFY(WriteFile(profile + QStringLiteral("/NativeMessagingHosts/org.trelvane.korvani.json"), QJsonDocument(host).toJson()));

    const QString extension = m_home.filePath(QStringLiteral("extension"));
    QVERIFY(QDir().mkpath(extension));
    const QDir source(QStringLiteral(KORVANI_EXTENSION_DIR));
    for (const QString& file : source.entryList(QDir::Files))
        QVERIFY(QFile::copy(source.filePath(file), extension + QLatin1Char('/') + file));

    // korvani-open inherits the browser's environment: this runtime folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    const QString started = m_driver.start(m_chromedriver, environment);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString session = m_driver.openSession(
        m_chromium, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                     QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile,
                     QStringLiteral("--load-extension=") + extension,
                     QStringLiteral("--disable-extensions-except=") + extension,
                     QStringLiteral("--proxy-server=") + m_site.proxy()});
    QVERIFY2(session.isEmpty(), qPrintable(session));
}

QStringList TestBrowserExtension::requestedUrls() const
{
    return m_site.requestedUrls();
}

QJsonValue TestBrowserExtension::clickMenuOnLink(const QString& link)
{
    m_driver.navigate(QStringLiteral("chrome-extension://%1/options.html").arg(m_extensionId));
    return m_driver.executeAsync(kClickMenu, {link, kChannelPage});
}

void TestBrowserExtension::channelLinkPlaysInTheRunningWindow()
{
    m_driver.navigate(kChannelPage);
    const QJsonArray links =
        m_driver.execute(QStringLiteral("return [...document.querySelectorAll('a[target=_blank]')].map((a) => a.href);"), {})
            .toArray();
    QString link;
    for (const QJsonValue& candidate : links) {
        if (candidate.toString().contains(QStringLiteral("/albumplay/"))) {
            link = candidate.toString();
            break;
        }
    }
    QVERIFY2(!link.isEmpty(), qPrintable(m_driver.lastError()));
    const EpisodeRows rows = scanPage(link, HttpRequestText(link, kMethodGet, QString(), kVideoPageCharset));
    QVERIFY(!rows.isEmpty());

    const qsizetype before = requestedUrls().size();
    const QJsonValue answer = clickMenuOnLink(link);
    QCOMPARE(answer.toObject(), QJsonObject({{QStringLiteral("ok"), true}}));

    // The running window lists the link's episodes and plays the first.
    const QString player = playerAddress(rows.first().code);
    QTRY_VERIFY_WITH_TIMEOUT(requestedUrls().mid(before).contains(player), 60000);
    const QStringList after = requestedUrls().mid(before);
    QVERIFY(after.indexOf(link) >= 0 && after.indexOf(link) < after.indexOf(player));
    QCOMPARE(m_korvani.state(), QProcess::Running);
}

void TestBrowserExtension::scriptLinkIsRefusedWithAReason()
{
    // The channel pages' window.open links point nowhere themselves.
    m_driver.navigate(kChannelPage);
    const QString link =
        m_driver.execute(QStringLiteral("return document.querySelector('a[onclick]').href;"), {}).toString();
    QVERIFY(link.startsWith(QStringLiteral("javascript:")));

    const QJsonObject answer = clickMenuOnLink(link).toObject();
    QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("not an http or https address"));
}

void TestBrowserExtension::optionsPageSendsATypedAddress()
{
    const QString single = QStringLiteral("http://www.videosite.example/programs/view/8CM7kuR4cG8/");
    const qsizetype before = requestedUrls().size();
    m_driver.navigate(QStringLiteral("chrome-extension://%1/options.html").arg(m_extensionId));
    const QJsonValue outcome = m_driver.executeAsync(QStringLiteral(R"(
        const [address, done] = arguments;
        const outcome = document.getElementById("outcome");
        new MutationObserver(() => done(outcome.textContent)).observe(outcome, {childList: true});
        document.getElementById("address").value = address;
        document.getElementById("play").requestSubmit();
    )"), {single});
    QCOMPARE(outcome.toString(), QStringLiteral("已交给Korvani"));
    QTRY_VERIFY_WITH_TIMEOUT(requestedUrls().mid(before).contains(playerAddress(QStringLiteral("8CM7kuR4cG8"))), 60000);
}

QTEST_GUILESS_MAIN(TestBrowserExtension)
#include "tst_browserextension.moc"
