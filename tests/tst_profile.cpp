// The web profile the panes share lasts between runs: the real program,
// ended by SIGTERM as a session ends it, keeps a page's cookie that has an
// expiry date and forgets one that has none, and leaves nothing else in the
// user's data folder.

#include "app/pages/PaneProfile.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "support/WindowHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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
    void earlierProfileFolderIsAdopted_data();
    void earlierProfileFolderIsAdopted();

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
    // A runtime folder of its own: with the user's, the launch would hand
    // over to any Korvani window already open there.
    const QString runtime = m_home.filePath(QStringLiteral("XDG_RUNTIME_DIR"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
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
    QVERIFY(QFileInfo::exists(m_home.filePath(QStringLiteral("XDG_DATA_HOME/Korvani/QtWebEngine/korvani/Cookies"))));
    QVERIFY(QDir(m_home.filePath(QStringLiteral("XDG_CACHE_HOME/Korvani/webengine"))).exists());
    // Only the program's own folders: no empty default one beside the profile's.
    const QStringList dataEntries =
        QDir(m_home.filePath(QStringLiteral("XDG_DATA_HOME/Korvani"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(dataEntries, QStringList{QStringLiteral("QtWebEngine")});

    SharedServer().clearRequests();
    start();
    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(kStartPage).isEmpty(), 60000);
    const QByteArray cookies = SharedServer().requestsFor(kStartPage).first().header("Cookie");
    QVERIFY2(cookies.contains("visit=first"), cookies.constData());
    QVERIFY2(!cookies.contains("session=yes"), cookies.constData());
    endBySigterm();
}

namespace {

void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(path.toUtf8());
}

} // namespace

// Version 1.1 kept the storage in Korvani/webengine and left Qt's own folder
// beside it with only the preferences in it.
void TestProfile::earlierProfileFolderIsAdopted_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("nothing earlier") << QStringList{QStringLiteral("current/user_prefs.json")} << false
                                     << QStringList{QStringLiteral("current/user_prefs.json")};
    QTest::newRow("earlier only") << QStringList{QStringLiteral("earlier/Cookies")} << true
                                  << QStringList{QStringLiteral("current/Cookies")};
    QTest::newRow("earlier beside Qt's preferences")
        << QStringList{QStringLiteral("earlier/Cookies"), QStringLiteral("earlier/user_prefs.json"),
                       QStringLiteral("current/user_prefs.json")}
        << true << QStringList{QStringLiteral("current/Cookies"), QStringLiteral("current/user_prefs.json")};
    QTest::newRow("both in use") << QStringList{QStringLiteral("earlier/Cookies"), QStringLiteral("current/Cookies")}
                                 << false
                                 << QStringList{QStringLiteral("current/Cookies"), QStringLiteral("earlier/Cookies")};
}

void TestProfile::earlierProfileFolderIsAdopted()
{
    QFETCH(QStringList, before);
    QFETCH(bool, moved);
    QFETCH(QStringList, after);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString& file : before)
        writeFile(root.filePath(file));
    const QString earlier = root.filePath(QStringLiteral("earlier"));
    const QString current = root.filePath(QStringLiteral("current"));
    const QString earlierCookies = QFile(earlier + QStringLiteral("/Cookies")).exists()
                                       ? root.filePath(QStringLiteral("earlier/Cookies"))
                                       : QString();

    QCOMPARE(adoptEarlierProfileFolder(earlier, current), moved);

    QStringList files;
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root.path()).relativeFilePath(it.next());
    files.sort();
    QCOMPARE(files, after);
    if (moved) {
        // The earlier profile's own files came along, not copies of Qt's.
        QFile cookies(root.filePath(QStringLiteral("current/Cookies")));
        QVERIFY(cookies.open(QIODevice::ReadOnly));
        QCOMPARE(cookies.readAll(), earlierCookies.toUtf8());
    }
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
