// The program's objects as main() builds them, the window not shown: every
// way in from outside reaches the viewing session's one open().

#include "app/StartupSequence.h"
#include "follow/FollowChecker.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "handover/WindowClaim.h"
#include "mpris/MprisService.h"
#include "platform/CommandLine.h"
#include "program/Program.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"
#include "watch/WatchSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kPlaylist = QStringLiteral("http://www.videosite.example/listplay/pxNEvm7DBls.html");
const QString kSingle = QStringLiteral("http://www.videosite.example/programs/view/DtAGe_NJQzI/");

// Another launch, from a thread of its own, while this one's event loop runs.
WindowClaim launch(const QString& argument)
{
    WindowClaim claim;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] { claim = claimWindowOrHandOver({argument}); }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    return claim;
}

} // namespace

class TestProgram : public WindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void everyWayInReachesTheSameOpen();
    void followedSeriesCheckedOnceTheStartUpHasEnded();
};

void TestProgram::everyWayInReachesTheSameOpen()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    prepareSite();
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });
    WindowClaim claim = claimWindowOrHandOver({});
    QVERIFY(claim.lock);
    {
        ArgumentsGuard commandLine({kSampleAlbum});
        makeProgram(std::move(claim.lock));
    }
    QVERIFY(m_program->mediaControls().registerOn(QDBusConnection::sessionBus()));
    QSignalSpy opened(&m_program->session(), &WatchSession::addressChanged);
    QSignalSpy startedUp(&m_program->startup(), &StartupSequence::ended);

    // The command line's address, as a show-time step opens it.
    {
        ArgumentsGuard commandLine({kSampleAlbum});
        m_program->startup().run();
        QTRY_VERIFY_WITH_TIMEOUT(!startedUp.isEmpty(), 30000);
    }
    QVERIFY(!m_form->isVisible());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.takeFirst().first().toString(), kSampleAlbum);

    // A second launch's, through the hand-over socket.
    QVERIFY(launch(kPlaylist).handedOver);
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.takeFirst().first().toString(), kPlaylist);

    // A desktop client's, through the media controls.
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("client")); });
    QDBusMessage call = QDBusMessage::createMethodCall(m_program->mediaControls().serviceName(), MprisService::kObjectPath,
                                                       QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                       QStringLiteral("OpenUri"));
    call << kSingle;
    const QDBusPendingCall answer = client.asyncCall(call);
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(opened.takeFirst().first().toString(), kSingle);
    QTRY_VERIFY(answer.isFinished());
    QVERIFY(!answer.isError());
    QVERIFY(!m_form->isVisible());
    closeWindow();
}

void TestProgram::followedSeriesCheckedOnceTheStartUpHasEnded()
{
    prepareSite();
    // The update check, the first show-time step, is answered only when the
    // test says so: the start-up lasts until then.
    std::atomic<bool> answer = false;
    CannedResponse held;
    held.raw = [&answer](int socket) {
        while (!answer && TestHttpServer::peerStillThere(socket, std::chrono::milliseconds(20))) {
        }
        const QByteArray body = QStringLiteral("<html><body><p>Korvani无广告播放器###%1###</p></body></html>")
                                    .arg(kVersion)
                                    .toUtf8();
        TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    };
    SharedServer().setPage(kUpdateInfoPage, held);
    makeProgram();
    EpisodeRows rows;
    rows.append(EpisodeRow{QStringLiteral("第1集 列表"), QStringLiteral("Code1xyz"), QStringLiteral("1")});
    QVERIFY(m_program->followed().follow(kPlaylist, rows));
    QSignalSpy startedUp(&m_program->startup(), &StartupSequence::ended);
    m_program->startup().run();
    QTRY_VERIFY(!SharedServer().requestsFor(kUpdateInfoPage).isEmpty());
    // Nothing is checked while the start-up runs...
    awaitSentinel();
    QVERIFY(startedUp.isEmpty());
    QVERIFY(SharedServer().requestsFor(kPlaylist).isEmpty());
    // ...then the followed series is.
    answer = true;
    QTRY_VERIFY_WITH_TIMEOUT(!startedUp.isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(kPlaylist).isEmpty(), 10000);
    m_program->followed().unfollow(kPlaylist);
    closeWindow();
}

KORVANI_WINDOW_TEST_MAIN(TestProgram)
#include "tst_program.moc"
