#pragma once
// The stand-in notification service the desktop tests talk to:
// python3-dbusmock's notification template on the session bus, its record
// of Notify calls, and the signals a desktop sends back.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace korvani::test {

inline const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kNotificationPath = QStringLiteral("/org/freedesktop/Notifications");

inline bool haveNotificationMock()
{
    return QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock/__init__.py"));
}

// Starts the service and waits until it holds its name on the bus.
inline bool startNotificationMock(QProcess& mock)
{
    mock.setProcessChannelMode(QProcess::ForwardedChannels);
    mock.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                                                   QStringLiteral("-t"), QStringLiteral("notification_daemon")});
    return QTest::qWaitFor(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotificationService).value(); }, 20000);
}

inline QDBusMessage notificationMockCall(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationService, kNotificationPath,
                                                       QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

// The arguments of each Notify the service was sent, in order.
inline QList<QVariantList> notifyCalls()
{
    QList<QVariantList> calls;
    const QDBusMessage reply = notificationMockCall(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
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

// The service sends `name` (ActionInvoked, ActivationToken) for notification `id`.
inline bool emitNotificationSignal(const QString& name, uint id, const QString& text)
{
    const QVariantList arguments{QVariant::fromValue(id), text};
    return notificationMockCall(QStringLiteral("EmitSignal"),
                                {kNotificationService, name, QStringLiteral("us"), QVariant::fromValue(arguments)})
               .type() == QDBusMessage::ReplyMessage;
}

} // namespace korvani::test
