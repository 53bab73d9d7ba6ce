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
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kPlaylist = QStringLiteral("http://www.videosite.example/listplay/pxNEvm7DBls.html");
const QString kSingle = QStringLiteral("http://www.videosite.example/programs/view/DtAGe_NJQzI/");

} // namespace

class TestProgram : public WindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void everyWayInReachesTheSameOpen();
    void quitFromTheDesktopEndsTheProgramWithABoxOpen();
    void followedSeriesCheckedOnceTheStartUpHasEnded();
};

void TestProgram::everyWayInReachesTheSameOpen()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    prepareSite();
    const OwnRuntimeFolder runtime;
    std::unique_ptr<QLockFile> lock = runtime.claimWindow();
    QVERIFY(lock);
    ArgumentsGuard commandLine({kSampleAlbum});
    makeProgram(std::move(lock));
    QVERIFY(m_program->mediaControls().registerOn(QDBusConnection::sessionBus()));
    QSignalSpy opened(&m_program->session(), &WatchSession::addressChanged);
    QSignalSpy startedUp(&m_program->startup(), &StartupSequence::ended);

    // The command line's address, as a show-time step opens it: the steps
    // begin as the program is built.
    QTRY_VERIFY_WITH_TIMEOUT(!startedUp.isEmpty(), 30000);
    QVERIFY(!m_form->isVisible());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.takeFirst().first().toString(), kSampleAlbum);

    // A second launch's, through the hand-over socket.
    QVERIFY(launchBeside({kPlaylist}).handedOver);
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

void TestProgram::quitFromTheDesktopEndsTheProgramWithABoxOpen()
{
    // The real program with a box open (an ill-formed command line's) and no
    // window of it active (nothing has the focus offscreen), as when a panel
    // or a phone sends Quit: the program ends as on SIGTERM, the box with it.
    prepareSite();
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("http_proxy"), SharedServer().origin());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvani.boxes.debug=true"));
    QProcess korvani;
    korvani.setProcessEnvironment(environment);
    korvani.start(QStringLiteral(KORVANI_EXECUTABLE), {QStringLiteral("not-an-address")});
    QVERIFY(korvani.waitForStarted());
    const auto end = qScopeGuard([&] {
        korvani.kill();
        korvani.waitForFinished();
    });
    QString log;
    QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromUtf8(korvani.readAllStandardError())).contains(QStringLiteral("box shown")),
                             30000);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(MprisService::kServiceName), 10000);

    QElapsedTimer clock;
    clock.start();
    const QDBusMessage quit = QDBusMessage::createMethodCall(MprisService::kServiceName, MprisService::kObjectPath,
                                                             QStringLiteral("org.mpris.MediaPlayer2"),
                                                             QStringLiteral("Quit"));
    QDBusConnection::sessionBus().asyncCall(quit);
    QVERIFY2(korvani.waitForFinished(2000), "still running 2 s after Quit");
    qInfo("ended %lld ms after Quit", static_cast<long long>(clock.elapsed()));
    QCOMPARE(korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvani.exitCode(), 0);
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
    // The steps began as the program was built.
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
