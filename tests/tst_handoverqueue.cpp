// What the window does with addresses from outside, without a window: the
// verdict, the wait for start-up and for the window's own boxes, and
// refusals that open no box and hold nothing, also under a flood through
// the real socket.

#include "handover/HandOverQueue.h"
#include "watch/AddressVerdict.h"
#include "platform/WindowActivation.h"
#include "episodes/AddressRules.h"
#include "handover/AddressMessage.h"
#include "handover/HandoverChannel.h"
#include "handover/MessageFrame.h"
#include "handover/RunningWindowServer.h"
#include "handover/WindowClaim.h"
#include "platform/MessageBoxes.h"

#include <QEventLoop>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace korvani;

namespace {

// A barrier: the queue acts on zero-time timers, and a zero-time timer
// started now fires after every one already started, so once it has, all
// the turns the queue had taken are over.
void awaitTurnsDue()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
const QString kSchemeRefusal = QStringLiteral("只能打开 http 和 https 地址");

// Boxes as the test sees them: each one's text, and how deep they nest. While
// `whileOpen` is set, the first box runs it inside an event loop of its own,
// as a real box would run the window's events.
struct Boxes {
    QStringList texts;
    int depth = 0;
    int deepest = 0;
    std::function<void()> whileOpen;
    MessageBoxes::HookGuard guard{[this](const BoxRequest& request) {
        texts << request.text;
        deepest = std::max(deepest, ++depth);
        if (auto work = std::exchange(whileOpen, nullptr)) {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                work();
                loop.quit();
            });
            loop.exec();
        }
        --depth;
        return true;
    }};
};

} // namespace

class TestHandOverQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusalOf_data();
    void refusalOf();
    void handOversWaitForStartUpAndTheNewestPlays();
    void nothingPlaysWhileABoxIsOpen();
    void refusalsOpenNoBoxAndHoldNothing();
    void refusalFloodThroughTheSocket();
    void startupIdTime_data();
    void startupIdTime();
};

void TestHandOverQueue::refusalOf_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("album") << kAlbum << QString();
    QTest::newRow("single page, https in capitals") << QStringLiteral("HTTPS://www.videosite.example/programs/view/x/")
                                                    << QString();
    QTest::newRow("empty") << QString() << kEmptyAddressMessage;
    QTest::newRow("wrong form") << QStringLiteral("http://www.videosite.example/") + QStringLiteral("x.php")
                                << kAddressFormatMessage;
    QTest::newRow("NUL before the ending")
        << QStringLiteral("http://www.videosite.example/albumplay/Cut") + QChar(0) + QStringLiteral("Tail.html")
        << kSchemeRefusal;
    QTest::newRow("encoded twice, one decoding done")
        << QStringLiteral("http%3A%2F%2Fwww.videosite.example%2Falbumplay%2FFgpMiUUsazU.html") << kSchemeRefusal;
    QTest::newRow("no scheme") << QStringLiteral("www.videosite.example/albumplay/FgpMiUUsazU.html") << kSchemeRefusal;
    QTest::newRow("file") << QStringLiteral("file:///tmp/x.html") << kSchemeRefusal;
    QTest::newRow("line separator") << QStringLiteral("http://www.videosite.example/a\u2028b.html") << kSchemeRefusal;
    QTest::newRow("lone surrogate") << QStringLiteral("http://www.videosite.example/a") + QChar(0xdc00) +
                                           QStringLiteral("b.html")
                                    << kSchemeRefusal;
    QTest::newRow("carriage return") << QStringLiteral("http://www.videosite.example/a\rb.html") << kSchemeRefusal;
}

void TestHandOverQueue::refusalOf()
{
    QFETCH(QString, address);
    QFETCH(QString, refusal);
    QCOMPARE(handOverRefusal(address), refusal);
}

void TestHandOverQueue::handOversWaitForStartUpAndTheNewestPlays()
{
    Boxes boxes;
    HandOverQueue queue;
    holdWhileBoxesOpen(queue);
    QSignalSpy played(&queue, &HandOverQueue::play);
    queue.take(kAlbum);
    queue.take(kAlbum + QStringLiteral("?2"));
    awaitTurnsDue();
    QCOMPARE(played.size(), 0);

    queue.startUpEnded();
    QTRY_COMPARE(played.size(), 1);
    QCOMPARE(played.first().first().toString(), kAlbum + QStringLiteral("?2"));
    // After start-up each plays in turn.
    queue.take(kAlbum + QStringLiteral("?3"));
    QTRY_COMPARE(played.size(), 2);
    QCOMPARE(played.last().first().toString(), kAlbum + QStringLiteral("?3"));
}

void TestHandOverQueue::nothingPlaysWhileABoxIsOpen()
{
    Boxes boxes;
    HandOverQueue queue;
    holdWhileBoxesOpen(queue);
    queue.startUpEnded();
    QSignalSpy played(&queue, &HandOverQueue::play);
    boxes.whileOpen = [&] {
        queue.take(kAlbum);
        queue.take(kAlbum + QStringLiteral("?newest"));
        awaitTurnsDue();
        QCOMPARE(played.size(), 0);
    };
    // Some box of the window, say a failed fetch's.
    MessageBoxes::showError(QStringLiteral("无法打开"));
    QCOMPARE(played.size(), 0);
    QTRY_COMPARE(played.size(), 1);
    QCOMPARE(played.first().first().toString(), kAlbum + QStringLiteral("?newest"));
    awaitTurnsDue();
    QCOMPARE(played.size(), 1);
}

void TestHandOverQueue::refusalsOpenNoBoxAndHoldNothing()
{
    // A bad link, then a good one: the refusal is reported, in its order,
    // and the good one plays in the next turn, no box in between.
    Boxes boxes;
    HandOverQueue queue;
    holdWhileBoxesOpen(queue);
    queue.startUpEnded();
    QSignalSpy refused(&queue, &HandOverQueue::refused);
    QSignalSpy played(&queue, &HandOverQueue::play);
    queue.refuse(kSchemeRefusal);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().first().toString(), kSchemeRefusal);
    queue.take(kAlbum);
    awaitTurnsDue();
    QCOMPARE(played.size(), 1);
    QCOMPARE(played.first().first().toString(), kAlbum);
    QVERIFY(boxes.texts.isEmpty());

    // While a box of the window's own is open, a refusal is still reported
    // at once; the taken address waits for that box, as before.
    boxes.whileOpen = [&] {
        queue.refuse(kEmptyAddressMessage);
        QCOMPARE(refused.size(), 2);
        queue.take(kAlbum + QStringLiteral("?2"));
        awaitTurnsDue();
        QCOMPARE(played.size(), 1);
    };
    MessageBoxes::showError(QStringLiteral("无法打开"));
    QTRY_COMPARE(played.size(), 2);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("无法打开")});
}

void TestHandOverQueue::refusalFloodThroughTheSocket()
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    WindowClaim claim = claimWindowOrHandOver({});
    RunningWindowServer server(std::move(claim.lock));
    QVERIFY(server.isListening());
    HandOverQueue queue;
    holdWhileBoxesOpen(queue);
    server.setAddressCheck(&handOverRefusal);
    connect(&server, &RunningWindowServer::addressRefused, &queue, &HandOverQueue::refuse);
    connect(&server, &RunningWindowServer::addressHandedOver, &queue, &HandOverQueue::take);
    queue.startUpEnded();
    QSignalSpy played(&queue, &HandOverQueue::play);
    QSignalSpy refused(&queue, &HandOverQueue::refused);
    Boxes boxes;

    // A script opening bad links in a loop, one after another; each is
    // answered at once, and none holds the good one that follows.
    const QByteArray bad = encodeFrame(playMessage(kAlbum + QChar(0) + QStringLiteral(".html")));
    int refusedAnswers = 0;
    auto send = [&](const QByteArray& frame) {
        QLocalSocket client;
        QByteArray received;
        connect(&client, &QLocalSocket::readyRead, this, [&] { received += client.readAll(); });
        QSignalSpy closed(&client, &QLocalSocket::disconnected);
        client.connectToServer(handoverSocketPath());
        client.write(frame);
        if (!closed.wait(5000))
            return QJsonObject();
        return decodeFrame(received).message;
    };
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("hand-over refused")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!Korvani: hand-over refused)")));
    for (int i = 0; i < 1000; ++i) {
        if (send(bad) == errorAnswer(kSchemeRefusal))
            ++refusedAnswers;
    }
    QCOMPARE(refusedAnswers, 1000);
    QCOMPARE(refused.size(), 1000);
    QCOMPARE(send(encodeFrame(playMessage(kAlbum))), successAnswer());
    QTRY_COMPARE(played.size(), 1);
    QCOMPARE(played.first().first().toString(), kAlbum);
    QVERIFY(boxes.texts.isEmpty());
}

void TestHandOverQueue::startupIdTime_data()
{
    QTest::addColumn<QString>("startupId");
    QTest::addColumn<quint32>("time");
    QTest::newRow("desktop launcher") << QStringLiteral("xfce4-panel-1234-host-korvani-0_TIME3024305") << 3024305u;
    QTest::newRow("_TIME in the name, the last one counts") << QStringLiteral("a_TIMEb_TIME42") << 42u;
    QTest::newRow("no time") << QStringLiteral("launcher-1234") << 0u;
    QTest::newRow("not a number") << QStringLiteral("x_TIMEnow") << 0u;
    QTest::newRow("empty") << QString() << 0u;
}

void TestHandOverQueue::startupIdTime()
{
    QFETCH(QString, startupId);
    QFETCH(quint32, time);
    QCOMPARE(korvani::startupIdTime(startupId), time);
}

QTEST_MAIN(TestHandOverQueue)
#include "tst_handoverqueue.moc"
