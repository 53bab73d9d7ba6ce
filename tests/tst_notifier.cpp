// The word on the desktop, on a private session bus (dbus-run-session) with a
// stand-in notification service (python3-dbusmock's notification template):
// one Notify with the summary, the body, the icon, the desktop-entry hint and
// the 播放 action; the action invoked (after its activation token) asks for
// the first new episode; with no service, nothing is logged above debug.

#include "follow/FollowChecker.h"
#include "follow/NewEpisodeNotifier.h"
#include "support/NotificationMock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/Followed.html");

QList<EpisodeRow> newRows(int count)
{
    QList<EpisodeRow> rows;
    for (int n = 1; n <= count; ++n)
        rows.append(EpisodeRow{QStringLiteral("第%1集 新").arg(n + 10), QStringLiteral("New%1").arg(n), {}});
    return rows;
}

QStringList s_messages; // what was logged above debug level
bool s_toldAtDebug = false; // the notifier's own line at debug level
void keepMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        s_messages.append(message);
    else if (message.contains(QStringLiteral("no notification")))
        s_toldAtDebug = true;
}

} // namespace

class TestNotifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noServiceLeavesTheBadgeAlone();
    void texts_data();
    void texts();
    void notifiesAndPlaysOnItsAction();

private:
    QProcess m_mock;
};

void TestNotifier::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void TestNotifier::cleanupTestCase()
{
    if (m_mock.state() != QProcess::NotRunning) {
        m_mock.terminate();
        m_mock.waitForFinished();
    }
}

void TestNotifier::noServiceLeavesTheBadgeAlone()
{
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotificationService).value());
    QLoggingCategory::setFilterRules(QStringLiteral("korvani.follow.debug=true"));
    s_messages.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepMessages);
    NewEpisodeNotifier notifier(QDBusConnection::sessionBus());
    QSignalSpy played(&notifier, &NewEpisodeNotifier::playRequested);
    notifier.announce(kAlbum, QStringLiteral("追的剧"), newRows(1));
    QTRY_VERIFY(s_toldAtDebug);
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(s_messages, QStringList());
    QVERIFY(played.isEmpty());
}

void TestNotifier::texts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("body");
    QTest::newRow("one new episode: its title") << 1 << QStringLiteral("第11集 新");
    QTest::newRow("more: how many, and the first") << 3 << QStringLiteral("更新了 3 集：第11集 新");
}

void TestNotifier::texts()
{
    QFETCH(int, count);
    QFETCH(QString, body);
    QCOMPARE(NewEpisodeNotifier::summary(QStringLiteral("追的剧")), QStringLiteral("《追的剧》更新了"));
    QCOMPARE(NewEpisodeNotifier::body(newRows(count)), body);
}

void TestNotifier::notifiesAndPlaysOnItsAction()
{
    if (!haveNotificationMock())
        QSKIP("python3-dbusmock is missing (scripts/install-deps.sh test)");
    QVERIFY(startNotificationMock(m_mock));

    NewEpisodeNotifier notifier(QDBusConnection::sessionBus());
    QSignalSpy played(&notifier, &NewEpisodeNotifier::playRequested);
    notifier.announce(kAlbum, QStringLiteral("追的剧"), newRows(2));
    QTRY_COMPARE(notifyCalls().size(), 1);
    const QVariantList call = notifyCalls().first();
    QCOMPARE(call.size(), 8);
    QCOMPARE(call.at(2).toString(), QStringLiteral("korvani")); // the icon
    QCOMPARE(call.at(3).toString(), QStringLiteral("《追的剧》更新了"));
    QCOMPARE(call.at(4).toString(), QStringLiteral("更新了 2 集：第11集 新"));
    QCOMPARE(call.at(5).toStringList(), (QStringList{QStringLiteral("play"), QStringLiteral("播放")}));
    const QVariantMap hints = qdbus_cast<QVariantMap>(call.at(6).value<QDBusArgument>());
    QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("korvani"));

    // Another notification's action is not ours; then the id the service
    // gave (its first), its token, and 播放.
    QVERIFY(emitNotificationSignal(QStringLiteral("ActionInvoked"), 99, QStringLiteral("play")));
    QVERIFY(emitNotificationSignal(QStringLiteral("ActivationToken"), 1, QStringLiteral("token-1")));
    QVERIFY(emitNotificationSignal(QStringLiteral("ActionInvoked"), 1, QStringLiteral("play")));
    QTRY_COMPARE(played.size(), 1);
    QCOMPARE(played.first().at(0).toString(), kAlbum);
    QCOMPARE(played.first().at(1).toString(), QStringLiteral("New1"));
    QCOMPARE(played.first().at(2).toString(), QStringLiteral("token-1"));
    // Once: the notification is spent.
    QVERIFY(emitNotificationSignal(QStringLiteral("ActionInvoked"), 1, QStringLiteral("play")));
    QVERIFY(notificationMockCall(QStringLiteral("GetCalls")).type() == QDBusMessage::ReplyMessage); // a round trip
    QCOMPARE(played.size(), 1);
}

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
