// A followed series with the real program, on a private session bus with a
// stand-in notification service (python3-dbusmock's notification template)
// and the demo site's growing album: followed by its key, the first fetch
// finds nothing new, the check a minute later finds the episode the page
// gained and one Notify says so (summary, body, icon, hint, the 播放 action),
// the action plays that episode's player page, 我的追剧 shows the badge;
// without the service the next check's news is the badge alone, which a
// restart keeps, with nothing logged above debug level. Run under xvfb-run.

#include "e2e/DemoSiteProcess.h"
#include "support/NotificationMock.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "follow/FollowedRules.h"
#include "web/PageRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FollowGrows1.html");
const QString kLogging = QStringLiteral("korvani.follow.debug=true");

QString albumText()
{
    return HttpRequestText(kAlbum, kMethodGet, QString(), kVideoPageCharset);
}

} // namespace

class TestFollowWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void newEpisodeAnnouncedPlayedAndKept();

private:
    // What the program wrote to its standard error since it started.
    QString output() { return m_output += QString::fromUtf8(m_korvani.readAllStandardError()); }
    // Keys typed into the window as a user would (77: no python3-xlib).
    static int typeKeys(const QStringList& keys)
    {
        QProcess typing;
        typing.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(KORVANI_TYPE_KEYS), QStringLiteral("Korvani")} + keys);
        if (!typing.waitForFinished(10000))
            return -1;
        return typing.exitCode();
    }
    bool waitForRequest(const QString& address, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return m_site.requestedUrls().contains(address); }, timeoutMs);
    }

    QTemporaryDir m_home;
    DemoSiteProcess m_site;
    QProcess m_notifications;
    QProcess m_korvani;
    QString m_output;
};

void TestFollowWindow::initTestCase()
{
    if (!haveNotificationMock())
        QSKIP("python3-dbusmock is missing (scripts/install-deps.sh test)");
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(m_home.isValid());
    QVERIFY(makeProgramHome(m_home.path()));
    // The album gains an episode every 50 seconds: none between following
    // and the first fetch, one by the check a minute later.
    const QString failure =
        m_site.start(m_home.filePath(QStringLiteral("requests.log")), {QStringLiteral("--grow-album"), QStringLiteral("FollowGrows1:50")});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(startNotificationMock(m_notifications));
    qputenv("QT_MESSAGE_PATTERN", "%{type} %{category}: %{message}");
}

void TestFollowWindow::cleanupTestCase()
{
    endProgram(m_korvani);
    if (m_notifications.state() != QProcess::NotRunning) {
        m_notifications.terminate();
        m_notifications.waitForFinished();
    }
}

void TestFollowWindow::newEpisodeAnnouncedPlayedAndKept()
{
    // Checked every minute, the least the setting takes.
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("config/Korvani"))));
    QFile settings(m_home.filePath(QStringLiteral("config/Korvani/settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Follow]\nCheckIntervalMinutes=1\n");
    settings.close();
    const EpisodeRows first = scanPage(kAlbum, albumText());
    QVERIFY(first.size() >= 6);

    // The album is listed and its first episode plays; Ctrl+Shift+F follows it.
    QString failure = startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home.path(), m_site, {kAlbum}, kLogging);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(waitForRequest(playerAddress(first.code(0)), 30000));
    const int typed = typeKeys({QStringLiteral("ctrl+shift+f")});
    if (typed == 77)
        QSKIP("python3-xlib is missing: 追剧 not pressed");
    QCOMPARE(typed, 0);
    // The first fetch after following finds nothing new...
    QVERIFY2(QTest::qWaitFor([&] { return output().contains(QStringLiteral("FollowGrows1.html\" lists")); }, 20000),
             qPrintable(output().right(2000)));
    QVERIFY2(output().contains(QRegularExpression(QStringLiteral("FollowGrows1.html\" lists (\\d+) codes, 0 new"))),
             qPrintable(output().right(2000)));
    const int listed = QRegularExpression(QStringLiteral("FollowGrows1.html\" lists (\\d+) codes"))
                           .match(output())
                           .captured(1)
                           .toInt();
    QVERIFY(listed >= 3);
    QCOMPARE(notifyCalls().size(), 0);

    // ...the check a minute later finds the one the page gained: one notification.
    QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 1, 90000);
    const QString pageTitle = QRegularExpression(QStringLiteral("<title>([^<]*)</title>")).match(albumText()).captured(1);
    QVERIFY(!pageTitle.isEmpty());
    const EpisodeRows grown = scanPage(kAlbum, albumText());
    const QString newCode = grown.code(listed);
    const QString newTitle = grown.title(listed);
    QVERIFY2(newTitle.startsWith(QStringLiteral("第%1集").arg(listed + 1)), qPrintable(newTitle));
    const QVariantList call = notifyCalls().first();
    QCOMPARE(call.size(), 8);
    QCOMPARE(call.at(2).toString(), QStringLiteral("korvani"));
    QCOMPARE(call.at(3).toString(), QStringLiteral("《%1》更新了").arg(pageTitle));
    QCOMPARE(call.at(4).toString(), newTitle);
    QCOMPARE(call.at(5).toStringList(), (QStringList{QStringLiteral("play"), QStringLiteral("播放")}));
    const QVariantMap hints = qdbus_cast<QVariantMap>(call.at(6).value<QDBusArgument>());
    QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("korvani"));
    // 我的追剧 shows the badge.
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(QRegularExpression(QStringLiteral("我的追剧: .*FollowGrows1.* 1 集更新"))), 10000);

    // 播放 on the notification: the new episode's player page.
    QVERIFY(emitNotificationSignal(QStringLiteral("ActivationToken"), 1, QStringLiteral("e2e-token")));
    QVERIFY(emitNotificationSignal(QStringLiteral("ActionInvoked"), 1, QStringLiteral("play")));
    QVERIFY(waitForRequest(playerAddress(newCode), 30000));

    // Without a notification service: the page gains another episode, the
    // check after the restart finds it, and the badge alone says so.
    QVERIFY(QTest::qWaitFor([&] { return distinctCodes(scanPage(kAlbum, albumText())).size() > listed + 1; }, 90000));
    endProgram(m_korvani);
    m_notifications.terminate();
    QVERIFY(m_notifications.waitForFinished());
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotificationService).value());
    for (int run = 0; run < 2; ++run) {
        m_output.clear();
        failure = startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home.path(), m_site, {}, kLogging);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The badge as it was stored, before any check.
        QVERIFY(QTest::qWaitFor([&] { return output().contains(QStringLiteral("我的追剧: ")); }, 10000));
        const QString stored = output().section(QStringLiteral("我的追剧: "), 1, 1).section(QLatin1Char('\n'), 0, 0);
        if (run == 0) {
            QVERIFY2(!stored.contains(QStringLiteral("集更新")), qPrintable(stored)); // the new one was played
            QVERIFY2(QTest::qWaitFor([&] { return output().contains(QStringLiteral("no notification for")); }, 30000),
                     qPrintable(output().right(3000)));
            QTRY_VERIFY(output().contains(QRegularExpression(QStringLiteral("我的追剧: .*FollowGrows1.* 1 集更新"))));
        } else {
            // Restarted once more: the badge stays.
            QVERIFY2(stored.contains(QStringLiteral("1 集更新")), qPrintable(stored));
        }
        for (const QString& line : output().split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("korvani.follow")) || line.contains(QStringLiteral("Notifications")))
                QVERIFY2(line.startsWith(QStringLiteral("debug ")), qPrintable(line));
        }
        endProgram(m_korvani);
    }
}

QTEST_GUILESS_MAIN(TestFollowWindow)
#include "tst_followwindow.moc"
