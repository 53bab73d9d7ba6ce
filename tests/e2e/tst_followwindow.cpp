// A followed series with the real program, on a private session bus with a
// stand-in notification service (python3-dbusmock's notification template)
// and the demo site's growing album: the check after the start-up finds the
// episodes the page gained, one Notify says so (summary, body, icon, hint, the
// 播放 action), the action plays the first one's player page, 我的追剧 shows
// the badge, and after a restart without the service still does, with
// nothing logged above debug level. Run under xvfb-run.

#include "e2e/DemoSiteProcess.h"
#include "support/NotificationMock.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "follow/FollowedRules.h"
#include "history/History.h"
#include "web/PageRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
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
    QString history() const { return m_home.filePath(QStringLiteral("data/Korvani/history.sqlite")); }
    // What the program wrote to its standard error since it started.
    QString output() { return m_output += QString::fromUtf8(m_korvani.readAllStandardError()); }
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
    // The album gains an episode every two seconds.
    const QString failure =
        m_site.start(m_home.filePath(QStringLiteral("requests.log")), {QStringLiteral("--grow-album"), QStringLiteral("FollowGrows1:2")});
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
    // Followed and checked before, when the page listed what it lists now.
    const QStringList before = distinctCodes(scanPage(kAlbum, albumText()));
    QVERIFY(before.size() >= 3);
    {
        History seeded(history());
        seeded.follow(FollowedSeries{kAlbum, QStringLiteral("旧名字"), before, {}, {}, QDateTime::currentDateTimeUtc(), {}});
        seeded.flush();
    }
    // The page has gained two episodes since: one is played from the
    // notification, the other stays new across the restart.
    QVERIFY(QTest::qWaitFor([&] { return distinctCodes(scanPage(kAlbum, albumText())).size() > before.size() + 1; }, 10000));
    const QString pageTitle = QRegularExpression(QStringLiteral("<title>([^<]*)</title>")).match(albumText()).captured(1);
    QVERIFY(!pageTitle.isEmpty());

    QString failure = startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home.path(), m_site, {}, kLogging);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The check after the start-up: one notification.
    QTRY_COMPARE_WITH_TIMEOUT(notifyCalls().size(), 1, 30000);
    const QVariantList call = notifyCalls().first();
    QCOMPARE(call.size(), 8);
    QCOMPARE(call.at(2).toString(), QStringLiteral("korvani"));
    QCOMPARE(call.at(3).toString(), QStringLiteral("《%1》更新了").arg(pageTitle));
    const EpisodeRows grown = scanPage(kAlbum, albumText());
    const QString firstNew = grown.title(grown.rowsWithCode(grown.code(before.size()).toUtf8()).first());
    QVERIFY(firstNew.startsWith(QStringLiteral("第%1集").arg(before.size() + 1)));
    const QString body = call.at(4).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^更新了 \\d+ 集：") + QRegularExpression::escape(firstNew) + QLatin1Char('$'))
                 .match(body)
                 .hasMatch(),
             qPrintable(body));
    QCOMPARE(call.at(5).toStringList(), (QStringList{QStringLiteral("play"), QStringLiteral("播放")}));
    const QVariantMap hints = qdbus_cast<QVariantMap>(call.at(6).value<QDBusArgument>());
    QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("korvani"));
    // 我的追剧 shows the badge.
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(QRegularExpression(QStringLiteral("我的追剧: .*FollowGrows1.* \\d+ 集更新"))), 10000);

    // 播放 on the notification: the first new episode's player page.
    QVERIFY(emitNotificationSignal(QStringLiteral("ActivationToken"), 1, QStringLiteral("e2e-token")));
    QVERIFY(emitNotificationSignal(QStringLiteral("ActionInvoked"), 1, QStringLiteral("play")));
    QVERIFY(waitForRequest(playerAddress(grown.code(before.size())), 30000));

    // Again without a notification service: the badge alone, nothing above debug.
    endProgram(m_korvani);
    m_notifications.terminate();
    QVERIFY(m_notifications.waitForFinished());
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotificationService).value());
    // The page gains another episode meanwhile, for the next check to find.
    const qsizetype listed = distinctCodes(grown).size();
    QVERIFY(QTest::qWaitFor([&] { return distinctCodes(scanPage(kAlbum, albumText())).size() > listed; }, 10000));
    m_output.clear();
    failure = startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home.path(), m_site, {}, kLogging);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The badge as it was stored, before any check...
    QVERIFY(QTest::qWaitFor([&] { return output().contains(QStringLiteral("我的追剧: ")); }, 10000));
    const QString stored = output().section(QStringLiteral("我的追剧: "), 1, 1).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("FollowGrows1.* \\d+ 集更新")).match(stored).hasMatch(), qPrintable(stored));
    // ...then the check finds what the page gained meanwhile and says so at debug level.
    QVERIFY2(QTest::qWaitFor([&] { return output().contains(QStringLiteral("no notification for")); }, 30000),
             qPrintable(output().right(3000)));
    QVERIFY(output().contains(QRegularExpression(QStringLiteral("我的追剧: .*FollowGrows1.* \\d+ 集更新"))));
    for (const QString& line : output().split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("korvani.follow")) || line.contains(QStringLiteral("Notifications")))
            QVERIFY2(line.startsWith(QStringLiteral("debug ")), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestFollowWindow)
#include "tst_followwindow.moc"
