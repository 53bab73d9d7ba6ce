// The program's objects as main() builds them, the window not shown: every
// way in from outside reaches the viewing session's one open().

#include "app/StartupSequence.h"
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

KORVANI_WINDOW_TEST_MAIN(TestProgram)
#include "tst_program.moc"
