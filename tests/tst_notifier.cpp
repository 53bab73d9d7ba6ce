// The word on the desktop, on a private session bus (dbus-run-session) with a
// stand-in notification service (python3-dbusmock's notification template):
// one Notify with the summary, the body, the icon, the desktop-entry hint and
// the 播放 action; the action invoked (after its activation token) asks for
// the first new episode; with no service, nothing is logged above debug.

#include "follow/FollowChecker.h"
#include "follow/NewEpisodeNotifier.h"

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

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/Followed.html");

QList<EpisodeRow> newRows(int count)
{
    QList<EpisodeRow> rows;
    for (int n = 1; n <= count; ++n)
        rows.append(EpisodeRow{QStringLiteral("第%1集 新").arg(n + 10), QStringLiteral("New%1").arg(n), {}});
    return rows;
}

QDBusMessage mockCall(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kMock, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The mock's record of Notify calls: each call's arguments.
QList<QVariantList> notifyCalls()
{
    QList<QVariantList> calls;
    const QDBusMessage reply = mockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint64 time = 0;
        QVariantList arguments;
        list.beginStructure();
        list >> time;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant value;
            list >> value;
            arguments.append(value.variant());
        }
        list.endArray();
        list.endStructure();
        calls.append(arguments);
    }
    list.endArray();
    return calls;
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
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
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
    if (!QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock/__init__.py")))
        QSKIP("python3-dbusmock is missing (scripts/install-deps.sh test)");
    m_mock.setProcessChannelMode(QProcess::ForwardedChannels);
    m_mock.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                     QStringLiteral("--session"), QStringLiteral("-t"),
                                                     QStringLiteral("notification_daemon")});
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(), 20000);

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

    // The id the service gave (its first), its token, then 播放.
    const auto emitSignal = [](const QString& name, const QString& signature, const QVariantList& arguments) {
        const QDBusMessage reply = mockCall(QStringLiteral("EmitSignal"),
                                            {kService, name, signature, QVariant::fromValue(arguments)});
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    QVERIFY(emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {QVariant::fromValue(uint(99)), QStringLiteral("play")}));
    QVERIFY(emitSignal(QStringLiteral("ActivationToken"), QStringLiteral("us"),
                       {QVariant::fromValue(uint(1)), QStringLiteral("token-1")}));
    QVERIFY(emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {QVariant::fromValue(uint(1)), QStringLiteral("play")}));
    QTRY_COMPARE(played.size(), 1);
    QCOMPARE(played.first().at(0).toString(), kAlbum);
    QCOMPARE(played.first().at(1).toString(), QStringLiteral("New1"));
    QCOMPARE(played.first().at(2).toString(), QStringLiteral("token-1"));
    // Once: the notification is spent.
    QVERIFY(emitSignal(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                       {QVariant::fromValue(uint(1)), QStringLiteral("play")}));
    QVERIFY(mockCall(QStringLiteral("GetCalls")).type() == QDBusMessage::ReplyMessage); // a round trip
    QCOMPARE(played.size(), 1);
}

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
