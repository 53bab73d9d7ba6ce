// The web profile the panes share lasts between runs: the real program,
// ended by SIGTERM as a session ends it, keeps a page's cookie that has an
// expiry date and forgets one that has none.

#include "common/Hosts.h"
#include "common/Product.h"
#include "support/WindowHarness.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kPixel = QStringLiteral("http://www.trelvane.example/adt/korvani001/pixel.gif");

bool sentWithCookie(const QString& url, const QByteArray& cookie)
{
    const QList<RecordedRequest> requests = SharedServer().requestsFor(url);
    return std::any_of(requests.begin(), requests.end(),
                       [&](const RecordedRequest& request) { return request.header("Cookie").contains(cookie); });
}

} // namespace

class TestProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cookieWithExpiryOutlivesRestart();

private:
    void start();
    void endBySigterm();

    QTemporaryDir m_home;
    QProcess m_korvani;
};

void TestProfile::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("http_proxy"), SharedServer().origin());
    environment.remove(QStringLiteral("no_proxy"));
    environment.remove(QStringLiteral("NO_PROXY"));
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        environment.insert(QLatin1String(folder), m_home.filePath(QLatin1String(folder)));
    m_korvani.setProcessEnvironment(environment);
    m_korvani.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_korvani.start(QStringLiteral(KORVANI_EXECUTABLE), {});
    QVERIFY(m_korvani.waitForStarted());
}

void TestProfile::endBySigterm()
{
    ::kill(static_cast<pid_t>(m_korvani.processId()), SIGTERM);
    QVERIFY(m_korvani.waitForFinished(30000));
    QCOMPARE(m_korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_korvani.exitCode(), 0);
    // Pages go before their profile; the other way round Qt warns that the
    // profile is released while a page still uses it.
    const QByteArray errors = m_korvani.readAllStandardError();
    QVERIFY2(!errors.contains("still not deleted"), errors.constData());
}

void TestProfile::cookieWithExpiryOutlivesRestart()
{
    QVERIFY(m_home.isValid());
    PublishVersion(kVersion);
    CannedResponse startPage;
    startPage.headers = {{"Set-Cookie", "visit=first; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Path=/"},
                         {"Set-Cookie", "session=yes; Path=/"}};
    startPage.body = "<html><body><img src='" + kPixel.toUtf8() + "'></body></html>";
    SharedServer().setPage(kStartPage, startPage);

    start();
    // The picture is asked for with the cookies: the pane has stored them.
    QTRY_VERIFY_WITH_TIMEOUT(sentWithCookie(kPixel, "visit=first") && sentWithCookie(kPixel, "session=yes"), 60000);
    endBySigterm();
    QVERIFY(QDir(m_home.filePath(QStringLiteral("XDG_DATA_HOME/Korvani/webengine"))).exists());
    QVERIFY(QDir(m_home.filePath(QStringLiteral("XDG_CACHE_HOME/Korvani/webengine"))).exists());

    SharedServer().clearRequests();
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(kStartPage).isEmpty(), 60000);
    const QByteArray cookies = SharedServer().requestsFor(kStartPage).first().header("Cookie");
    QVERIFY2(cookies.contains("visit=first"), cookies.constData());
    QVERIFY2(!cookies.contains("session=yes"), cookies.constData());
    endBySigterm();
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
