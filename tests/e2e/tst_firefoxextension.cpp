// The way in from Firefox: Debian's Firefox ESR, headless and driven over
// WebDriver BiDi, with the extension installed into a fresh profile, the
// built korvani-open registered in the user's native-messaging folder, the
// demo site as its proxy and the real korvani running under Xvfb. As with
// Chromium, the context menu's click handler is called from an extension
// page: the extension's own code and the real native-messaging path.

#include "FirefoxBiDi.h"
#include "e2e/ExtensionFixture.h"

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
// Must be the id Firefox reports on installing the extension: the host manifest and the preset
// page address are both tied to it.
const QString kExtensionId = QStringLiteral("korvani@trelvane.example");

// The menu's click handler on a link of the channel page; korvani-open's answer as JSON.
const QString kClickMenu = QStringLiteral(R"((async () => {
    const extension = await import(browser.runtime.getURL("korvani.js"));
    return JSON.stringify(await extension.playInKorvani(
        {menuItemId: extension.kMenuItemId, linkUrl: %1, pageUrl: %2}, undefined));
})())");

// Turns text into a quoted JavaScript string. QJsonDocument takes an array or object at the top,
// so the text is wrapped in an array and the brackets are cut off again: a"b becomes ["a\"b"] and
// then "a\"b".
QString JsString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

} // namespace

// One browser and one korvani serve all the tests, started in initTestCase(). Earlier requests
// therefore stay in the site's list, and a test notes the list's length first and looks at what
// comes after it.
class TestFirefoxExtension : public QObject {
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
    // Usable once startBrowser() has chosen m_pagesUuid.
    QString optionsPage() const { return QStringLiteral("moz-extension://%1/options.html").arg(m_pagesUuid); }
    QJsonObject clickMenuOnLink(const QString& link);

    test::ExtensionFixture m_fixture{QStringLiteral(KORVANI_OPEN)};
    QString m_firefox;
    QString m_pagesUuid;
    FirefoxBiDi m_browser;
};

void TestFirefoxExtension::initTestCase()
{
    // Empty if the program is not on the PATH. QSKIP in initTestCase() skips all the test
    // functions.
    m_firefox = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
    if (m_firefox.isEmpty())
        QSKIP("Debian's firefox-esr package is not installed (scripts/install-deps.sh test installs it)");
    // An empty string means success; otherwise it holds the reason, which QVERIFY2 prints.
    const QString started = m_fixture.start(QStringLiteral(KORVANI_EXECUTABLE));
    QVERIFY2(started.isEmpty(), qPrintable(started));
    startBrowser();
}

void TestFirefoxExtension::cleanupTestCase()
{
    // The browser goes first, since its proxy and profile belong to the fixture.
    m_browser.quit();
    m_fixture.stop();
}

// The manifest and user.js are written before Firefox starts, because it reads its preferences at
// startup. The extension is installed last, over the running connection.
void TestFirefoxExtension::startBrowser()
{
    // The user's own native-messaging folder, which Firefox reads before the
    // system's, names the built host.
    QVERIFY(m_fixture.writeHostManifest(m_fixture.homePath(QStringLiteral(".mozilla/native-messaging-hosts")),
                                        QStringLiteral("allowed_extensions"), QJsonArray{kExtensionId}));

    // A fresh profile: the demo site as its proxy for every host, and the
    // extension's pages at an address fixed in advance.
    const QString profile = m_fixture.homePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(profile));
    m_pagesUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Maps the extension's id to the UUID that becomes the host part of its moz-extension
    // addresses. Firefox would otherwise pick a random one, and optionsPage() could not name the
    // page.
    const QByteArray uuids = QJsonDocument(QJsonObject{{kExtensionId, m_pagesUuid}}).toJson(QJsonDocument::Compact);
    // Proxy type 1 means manual settings. The uuids preference is a string that itself holds JSON,
    // so the map is encoded a second time, as in JsString(): {"a":"b"} is written as
    // "{\"a\":\"b\"}".
    const QByteArray prefs =
        "user_pref(\"network.proxy.type\", 1);\n"
        "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
        "user_pref(\"network.proxy.http_port\", " + QByteArray::number(m_fixture.site().port()) + ");\n"
        "user_pref(\"network.proxy.no_proxies_on\", \"\");\n"
        "user_pref(\"extensions.webextensions.uuids\", " +
        QJsonDocument(QJsonArray{QString::fromUtf8(uuids)}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + ");\n";
    QVERIFY(test::WriteFile(profile + QStringLiteral("/user.js"), prefs));

    QProcessEnvironment environment = m_fixture.browserEnvironment();
    environment.insert(QStringLiteral("MOZ_HEADLESS"), QStringLiteral("1"));
    const QString started = m_browser.start(m_firefox, profile, environment);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QCOMPARE(m_browser.installExtension(QStringLiteral(KORVANI_EXTENSION_DIR)), kExtensionId);
}

// A failed navigation or script comes back as an object with the driver's error under its own key.
// It has no "ok", so the callers' comparisons fail.
QJsonObject TestFirefoxExtension::clickMenuOnLink(const QString& link)
{
    // The script uses browser.runtime and imports the extension's module, so it has to run in one
    // of the extension's own pages.
    if (!m_browser.navigate(optionsPage()))
        return {{QStringLiteral("navigation"), m_browser.lastError()}};
    // Both texts go in with one arg() call, which fills the places in a single pass; a %2F inside
    // the link is not taken for a place marker.
    const QJsonValue answer = m_browser.evaluate(kClickMenu.arg(JsString(link), JsString(kChannelPage)));
    return answer.isString() ? QJsonDocument::fromJson(answer.toString().toUtf8()).object()
                             : QJsonObject{{QStringLiteral("evaluation"), m_browser.lastError()}};
}

void TestFirefoxExtension::channelLinkPlaysInTheRunningWindow()
{
    QVERIFY2(m_browser.navigate(kChannelPage), qPrintable(m_browser.lastError()));
    // The script returns the list as one JSON string, which is parsed below. a.href gives the full
    // address even where the page has a relative one.
    const QJsonValue links = m_browser.evaluate(QStringLiteral(
        "JSON.stringify([...document.querySelectorAll('a[target=_blank]')].map((a) => a.href))"));
    const QString link = test::ExtensionFixture::albumLink(
        QJsonDocument::fromJson(links.toString().toUtf8()).array());
    QVERIFY2(!link.isEmpty(), qPrintable(m_browser.lastError()));
    const QString player = test::ExtensionFixture::firstPlayerPage(link);
    QVERIFY(!player.isEmpty());

    // Taken after the channel page and the player lookup, so their requests are not credited to
    // the click.
    const qsizetype before = requestedUrls().size();
    QCOMPARE(clickMenuOnLink(link), QJsonObject({{QStringLiteral("ok"), true}}));

    const QString played = m_fixture.waitUntilLinkPlays(link, player, before);
    QVERIFY2(played.isEmpty(), qPrintable(played));
    QVERIFY(m_fixture.korvaniRunning());
}

void TestFirefoxExtension::scriptLinkIsRefusedWithAReason()
{
    const QJsonObject answer = clickMenuOnLink(QStringLiteral("javascript:void(0)"));
    // A missing "ok" reads as undefined, which is not equal to false, so an answer that never came
    // cannot pass as a refusal.
    QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
    QCOMPARE(answer.value(QStringLiteral("error")).toString(), QStringLiteral("not an http or https address"));
}

void TestFirefoxExtension::optionsPageSendsATypedAddress()
{
    const QString single = QStringLiteral("http://www.videosite.example/programs/view/8CM7kuR4cG8/");
    const qsizetype before = requestedUrls().size();
    QVERIFY2(m_browser.navigate(optionsPage()), qPrintable(m_browser.lastError()));
    // The observer is in place before the form is submitted, so a quick answer is not missed. The
    // promise settles on the first change of the outcome text. %1 has no quotes around it because
    // JsString() brings them.
    const QJsonValue outcome = m_browser.evaluate(QStringLiteral(R"(new Promise((resolve) => {
        const outcome = document.getElementById("outcome");
        new MutationObserver(() => resolve(outcome.textContent)).observe(outcome, {childList: true});
        document.getElementById("address").value = %1;
        document.getElementById("play").requestSubmit();
    }))").arg(JsString(single)));
    QCOMPARE(outcome.toString(), QStringLiteral("已交给Korvani"));
    // The outcome text reports the hand-over alone; this waits until the running window has asked
    // for the player page. mid(before) leaves out requests of earlier tests.
    QTRY_VERIFY_WITH_TIMEOUT(requestedUrls().mid(before).contains(playerAddress(QStringLiteral("8CM7kuR4cG8"))), 60000);
}

QTEST_GUILESS_MAIN(TestFirefoxExtension)
#include "tst_firefoxextension.moc"
