// The way in from a real web browser: Debian's Chromium, headless, with the
// unpacked extension in a fresh profile whose NativeMessagingHosts folder
// registers the built korvani-open, the demo site as its proxy, and the real
// korvani running under Xvfb. WebDriver cannot click the browser's own
// context menu, so the test calls the menu's click handler from an
// extension page: the extension's own code and the real native-messaging
// path.

#include "ChromeDriver.h"
#include "e2e/ExtensionFixture.h"

#include "episodes/PlayerAddress.h"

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
    void startBrowser();
    QStringList requestedUrls() const { return m_fixture.requestedUrls(); }
    QJsonValue clickMenuOnLink(const QString& link);

    test::ExtensionFixture m_fixture{QStringLiteral(KORVANI_OPEN)};
    QString m_chromium;
    QString m_chromedriver;
    QString m_extensionId;
    ChromeDriver m_driver;
};

void TestBrowserExtension::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    m_chromedriver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (m_chromium.isEmpty() || m_chromedriver.isEmpty())
        QSKIP("Debian's chromium and chromium-driver packages are not installed (scripts/install-deps.sh installs them)");
    QFile manifest(QStringLiteral(KORVANI_EXTENSION_DIR "/manifest.json"));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    m_extensionId = ExtensionId(QJsonDocument::fromJson(manifest.readAll())[QLatin1String("key")].toString().toLatin1());
    // The id the installed host manifests allow.
    QCOMPARE(m_extensionId, QStringLiteral(KORVANI_EXTENSION_ID));

    const QString started = m_fixture.start(QStringLiteral(KORVANI_EXECUTABLE));
    QVERIFY2(started.isEmpty(), qPrintable(started));
    startBrowser();
}

void TestBrowserExtension::cleanupTestCase()
{
    m_driver.quit();
    m_fixture.stop();
}

void TestBrowserExtension::startBrowser()
{
    // A fresh profile whose own native-messaging folder names the built host.
    const QString profile = m_fixture.homePath(QStringLiteral("profile"));
    QVERIFY(m_fixture.writeHostManifest(profile + QStringLiteral("/NativeMessagingHosts"), QStringLiteral("allowed_origins"),
                                        QJsonArray{QStringLiteral("chrome-extension://%1/").arg(m_extensionId)}));

    const QString extension = m_fixture.homePath(QStringLiteral("extension"));
    QVERIFY(QDir().mkpath(extension));
    const QDir source(QStringLiteral(KORVANI_EXTENSION_DIR));
    for (const QString& file : source.entryList(QDir::Files))
        QVERIFY(QFile::copy(source.filePath(file), extension + QLatin1Char('/') + file));

    const QString started = m_driver.start(m_chromedriver, m_fixture.browserEnvironment());
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString session = m_driver.openSession(
        m_chromium, {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                     QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile,
                     QStringLiteral("--load-extension=") + extension,
                     QStringLiteral("--disable-extensions-except=") + extension,
                     QStringLiteral("--proxy-server=") + m_fixture.site().proxy()});
    QVERIFY2(session.isEmpty(), qPrintable(session));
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
    const QString link = test::ExtensionFixture::albumLink(links);
    QVERIFY2(!link.isEmpty(), qPrintable(m_driver.lastError()));
    const QString player = test::ExtensionFixture::firstPlayerPage(link);
    QVERIFY(!player.isEmpty());

    const qsizetype before = requestedUrls().size();
    const QJsonValue answer = clickMenuOnLink(link);
    QCOMPARE(answer.toObject(), QJsonObject({{QStringLiteral("ok"), true}}));

    const QString played = m_fixture.waitUntilLinkPlays(link, player, before);
    QVERIFY2(played.isEmpty(), qPrintable(played));
    QVERIFY(m_fixture.korvaniRunning());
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
