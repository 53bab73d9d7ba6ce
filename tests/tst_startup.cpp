// What the window does when it is first shown: the update check, the start
// and advert pages, the command-line address, silent mode and the
// context-menu entry, and how a failure cuts the sequence short.

#include "app/MainWindow.h"
#include "episodes/PlayerAddress.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "platform/CommandLine.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "support/Fixtures.h"
#include "support/HostileFiles.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"
#include "watch/EpisodeLoad.h"
#include "watch/WatchSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvani;
using namespace korvani::test;

namespace {


QString contextMenuEntry()
{
    TRegistry registry;
    if (!QFile::exists(TRegistry::StoragePath()) || !registry.OpenKey(QStringLiteral("Software\\Microsoft\\Internet Explorer\\MenuExt\\使用无广告Korvani播放器"), false))
        return QString();
    return registry.ReadString(QString());
}

// The real program's environment: folders of its own under `home`, every
// host through the test server, no display.
QProcessEnvironment programEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("http_proxy"), SharedServer().origin());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

void forgetContextMenuEntry()
{
    QFile::remove(TRegistry::StoragePath());
}

} // namespace

class TestStartup : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void publishedVersion_data();
    void publishedVersion();
    void acceptedUpdateOpensAddressAndEndsAfterRemainingSteps();
    void acceptedUpdateWaitsForBoxesOfLaterSteps();
    void commandLine_data();
    void commandLine();
    void unreachableUpdatePageStopsEverything();
    void pagesFetchedWhileTheWindowIsBuilt();
    void stepsRunBeforeTheWindowShows();
    void boxesOfTheStepsWaitForTheWindowOnScreen_data();
    void boxesOfTheStepsWaitForTheWindowOnScreen();
    void albumFetchedAheadIsNeverShownWhenTheUpdateCheckFails();
    void failedCommandLineFetchStopsBeforeSilentMode();
    void newerLoadDuringCommandLineLetsStepsGoOn();
    void illFormedCommandLineOnlyShowsFormatMessage();
    void contextMenuEntryNamesProgramFolder();
    void contextMenuEntryFollowsTheProgram();
    void contextMenuKeyThatCannotBeOpenedIsSkipped();
    void handOverDuringStartUpPlaysAfterTheCommandLine_data();
    void handOverDuringStartUpPlaysAfterTheCommandLine();
    void contextMenuValueThatCannotBeWrittenIsReported();
    void onlyThePlayerPaneIsSilent();
    void signalEndsProgramAtAnyMoment_data();
    void signalEndsProgramAtAnyMoment();
    void hostileFileLetsTheProgramStart_data();
    void hostileFileLetsTheProgramStart();

private:
    QList<QUrl> m_opened;
    std::unique_ptr<BrowserOpenerGuard> m_opener;
};

void TestStartup::init()
{
    prepareSite();
    forgetContextMenuEntry();
    m_opened.clear();
    m_opener = std::make_unique<BrowserOpenerGuard>([this](const QUrl& url) { m_opened.append(url); });
}

void TestStartup::cleanup()
{
    closeWindow();
    m_opener.reset();
    QDir(QFileInfo(TRegistry::StoragePath()).absolutePath()).removeRecursively();
}

void TestStartup::publishedVersion_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("prompt");
    QTest::newRow("the same version") << QByteArray("x Korvani无广告播放器###1.1### y") << false;
    QTest::newRow("1.10") << QByteArray("Korvani无广告播放器###1.10###") << true;
    QTest::newRow("trailing blank") << QByteArray("Korvani无广告播放器###1.1 ###") << true;
    QTest::newRow("no markers") << QByteArray("<html>service unavailable</html>") << true;
}

void TestStartup::publishedVersion()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, prompt);
    CannedResponse update;
    update.body = page;
    SharedServer().setPage(kUpdateInfoPage, update);
    m_boxes->answerOk = false;
    showWindow();

    QCOMPARE(m_boxes->boxes.size(), prompt ? 1 : 0);
    if (prompt) {
        QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Question);
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("已经有新版本是否更新?"));
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("更新提示"));
    }
    // Cancel, or no prompt: the program goes on as usual.
    QVERIFY(m_opened.isEmpty());
    QTRY_VERIFY(!SharedServer().requestsFor(kStartPage).isEmpty());
    QTRY_VERIFY(!SharedServer().requestsFor(kAdvertPage).isEmpty());
    QVERIFY(ui().playerPane->isSilent());
    QVERIFY(!contextMenuEntry().isEmpty());
    awaitSentinel();
    QVERIFY(m_form->isVisible());
    const auto updateRequests = SharedServer().requestsFor(kUpdateInfoPage);
    QCOMPARE(updateRequests.size(), 1);
    QCOMPARE(updateRequests.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestStartup::acceptedUpdateOpensAddressAndEndsAfterRemainingSteps()
{
    PublishVersion(QStringLiteral("1.2"));
    m_boxes->answerOk = true;
    showWindow({kSampleAlbum});
    QVERIFY(m_visibleWhenShowTasksEnded); // closing is only asked for, not done yet

    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("http://www.trelvane.example/download.html"))});
    // The remaining steps ran before the window goes.
    QCOMPARE(listRowCount(), 6);
    QVERIFY(ui().playerPane->isSilent());
    QVERIFY(!contextMenuEntry().isEmpty());
    QTRY_VERIFY(!SharedServer().requestsFor(kAdvertPage).isEmpty());
    // It happens back in the event loop.
    QTRY_VERIFY(!m_form->isVisible());
}

void TestStartup::acceptedUpdateWaitsForBoxesOfLaterSteps()
{
    // The address-format box of the command-line step runs its own event
    // loop: the window must not go while the show-time tasks still run.
    PublishVersion(QStringLiteral("1.2"));
    m_boxes->answerOk = true;
    m_boxes->runsEventLoop = true;
    showWindow({QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.HTML")});
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.at(1).kind, BoxKind::Message);
    QVERIFY(m_visibleWhenShowTasksEnded);
    QVERIFY(ui().playerPane->isSilent());
    QTRY_VERIFY(!m_form->isVisible());
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("loads");
    QTest::newRow("one address") << QStringList{kSampleAlbum} << true;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("two") << QStringList{kSampleAlbum, kSampleAlbum} << false;
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, loads);
    showWindow(arguments);
    QCOMPARE(listRowCount(), loads ? 6 : 0);
    QCOMPARE(ui().addressBox->text(), loads ? kSampleAlbum : QString());
    if (loads) {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 第1集 喆的旅程"));
        // Asked of the pane too: a pane of the previous test may have asked
        // the server for the same player page.
        const QString player = QStringLiteral("http://www.videosite.example/programs/view/popplayer.action?"
                                              "iid_code=AbC123xyz&playTimePos=0");
        QTRY_COMPARE(ui().playerPane->url(), QUrl(player));
        QTRY_VERIFY(!SharedServer().requestsFor(player).isEmpty());
    } else {
        QTRY_COMPARE(ui().playerPane->url(), QUrl(kStartPage));
    }
    QTRY_COMPARE(ui().advertStrip->url(), QUrl(kAdvertPage));
    awaitSentinel();
    QCOMPARE(SharedServer().requestsFor(kSampleAlbum).size(), loads ? 1 : 0);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestStartup::unreachableUpdatePageStopsEverything()
{
    // Port 1 answers nothing: the fetch fails the way it does without a network.
    qputenv("http_proxy", "http://127.0.0.1:1");
    const auto restoreProxy = qScopeGuard([] { qputenv("http_proxy", SharedServer().origin().toUtf8()); });
    showWindow({kSampleAlbum});

    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Error);
    // An unreachable proxy looks like an unreachable server.
    QCOMPARE(m_boxes->boxes.first().text,
             QStringLiteral("无法打开 http://weblog.example/trelvane/korvani-version.html：\n无法连接到服务器."));
    QVERIFY(!ui().playerPane->isSilent());
    // The command line's album waits in the box, loaded by nothing but 开始播放.
    QCOMPARE(ui().addressBox->text(), kSampleAlbum);
    QVERIFY(!QFile::exists(TRegistry::StoragePath()));
    // Asked of the panes, not of the server's log: a pane of the previous
    // test may still have a request for the same pages on the way. A pane
    // shows its address once Chromium starts the navigation, before a
    // navigation started after it reaches the server.
    awaitSentinel();
    QVERIFY(ui().playerPane->url().isEmpty());
    QVERIFY(ui().advertStrip->url().isEmpty());
    QVERIFY(m_form->isVisible());
    QCOMPARE(listRowCount(), 0);

    // The network back, 开始播放 loads it.
    qputenv("http_proxy", SharedServer().origin().toUtf8());
    QSignalSpy ended(&window().load(), &EpisodeLoad::ended);
    QTest::mouseClick(ui().playButton, Qt::LeftButton);
    QVERIFY(ended.wait(20000));
    QCOMPARE(listRowCount(), 6);
}

void TestStartup::pagesFetchedWhileTheWindowIsBuilt()
{
    {
        ArgumentsGuard commandLine({kSampleAlbum});
        makeProgram();
    }
    // Asked for before the window shows, while the web engine starts, and
    // shown by their steps, in their order.
    QTRY_COMPARE(SharedServer().requestsFor(kUpdateInfoPage).size(), 1);
    QTRY_COMPARE(SharedServer().requestsFor(kSampleAlbum).size(), 1);
    QSignalSpy ended(m_form, &MainWindow::showTasksEnded);
    {
        ArgumentsGuard commandLine({kSampleAlbum});
        m_form->show();
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    }
    QCOMPARE(listRowCount(), 6);
    QCOMPARE(ui().addressBox->text(), kSampleAlbum);
    QVERIFY(ui().playerPane->isSilent());
    // Neither was fetched twice.
    QCOMPARE(SharedServer().requestsFor(kUpdateInfoPage).size(), 1);
    QCOMPARE(SharedServer().requestsFor(kSampleAlbum).size(), 1);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestStartup::stepsRunBeforeTheWindowShows()
{
    // Built and never shown: the steps go on without the window, the
    // player's first navigation and the command line's list included.
    {
        ArgumentsGuard commandLine({kSampleAlbum});
        makeProgram();
        QSignalSpy ended(m_form, &MainWindow::showTasksEnded);
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    }
    // The first row's player page (which took the start page's place
    // before that went out) and the advert strip's page reach the site.
    QCOMPARE(listRowCount(), 6);
    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(playerFor(0)).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(kAdvertPage).isEmpty(), 30000);
    QVERIFY(!m_form->isVisible());
    QVERIFY(!m_form->windowHandle() || !m_form->windowHandle()->isExposed());
    QCOMPARE(ui().addressBox->text(), kSampleAlbum);
    QVERIFY(ui().playerPane->isSilent());
    QVERIFY(m_boxes->boxes.isEmpty());
    // And the window shows as it would have.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    QCOMPARE(SharedServer().requestsFor(kUpdateInfoPage).size(), 1);
}

void TestStartup::boxesOfTheStepsWaitForTheWindowOnScreen_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("updateCheckPasses"); // the start pages go out before the window shows
    QTest::newRow("a newer version offered") << "newer version" << false;
    QTest::newRow("the update page unreachable") << "unreachable update page" << false;
    QTest::newRow("an ill-formed command line") << "ill-formed command line" << true;
    QTest::newRow("the context-menu entry cannot be written") << "unwritable entry" << true;
}

void TestStartup::boxesOfTheStepsWaitForTheWindowOnScreen()
{
    QFETCH(QString, cause);
    QFETCH(bool, updateCheckPasses);
    QStringList arguments;
    if (cause == QLatin1String("newer version")) {
        PublishVersion(QStringLiteral("1.2"));
    } else if (cause == QLatin1String("unreachable update page")) {
        CannedResponse hangUp;
        hangUp.raw = [](int) {};
        SharedServer().setPage(kUpdateInfoPage, hangUp);
    } else if (cause == QLatin1String("ill-formed command line")) {
        arguments = {QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.HTML")};
    } else {
        // The store's file is taken by a folder: the value cannot be written.
        QVERIFY(QDir().mkpath(TRegistry::StoragePath()));
    }
    // Whether the window was on the screen as each box came up.
    QList<bool> onScreen;
    MessageBoxes::HookGuard boxes([this, &onScreen](const BoxRequest&) {
        onScreen.append(m_form->isVisible() && m_form->windowHandle() && m_form->windowHandle()->isExposed());
        return false;
    });
    ArgumentsGuard commandLine(arguments);
    makeProgram();
    QSignalSpy ended(m_form, &MainWindow::showTasksEnded);
    QTRY_VERIFY(!SharedServer().requestsFor(kUpdateInfoPage).isEmpty());
    if (updateCheckPasses)
        QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(kAdvertPage).isEmpty(), 30000);
    // The update page's outcome is in by now; the box, and every step after
    // the one that asks for it, wait for the window.
    awaitSentinel();
    awaitSentinel();
    QVERIFY(onScreen.isEmpty());
    QVERIFY(ended.isEmpty());
    if (!updateCheckPasses)
        QVERIFY(SharedServer().requestsFor(kStartPage).isEmpty());

    m_form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
    QCOMPARE(onScreen, QList<bool>{true});
    // Cancelled, the update lets the steps go on; a failure ended them there.
    if (cause == QLatin1String("newer version"))
        QTRY_VERIFY(!SharedServer().requestsFor(kStartPage).isEmpty());
    if (cause == QLatin1String("unreachable update page")) {
        awaitSentinel();
        QVERIFY(SharedServer().requestsFor(kStartPage).isEmpty());
    }
    if (cause == QLatin1String("ill-formed command line")) {
        QVERIFY(ui().playerPane->isSilent());
        QVERIFY(!contextMenuEntry().isEmpty());
    }
    QDir(TRegistry::StoragePath()).removeRecursively();
}

void TestStartup::albumFetchedAheadIsNeverShownWhenTheUpdateCheckFails()
{
    CannedResponse hangUp;
    hangUp.raw = [](int) {};
    SharedServer().setPage(kUpdateInfoPage, hangUp);
    showWindow({kSampleAlbum});
    QTRY_COMPARE(SharedServer().requestsFor(kSampleAlbum).size(), 1);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("无法打开 %1：\n服务器没有返回任何内容.").arg(kUpdateInfoPage));
    // The sequence has ended and dropped the page fetched ahead: nothing of
    // it can arrive any more. The sentinel lets the turns pass on which it would have.
    QVERIFY(!window().load().hasFetchAhead());
    awaitSentinel();
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(ui().addressBox->text(), kSampleAlbum);
    QVERIFY(ui().playerPane->url().isEmpty());
}

void TestStartup::failedCommandLineFetchStopsBeforeSilentMode()
{
    CannedResponse hangUp;
    hangUp.raw = [](int) {};
    SharedServer().setPage(kSampleAlbum, hangUp);
    showWindow({kSampleAlbum});
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("无法打开 %1：\n服务器没有返回任何内容.").arg(kSampleAlbum));
    QVERIFY(!ui().playerPane->isSilent());
    QVERIFY(!QFile::exists(TRegistry::StoragePath()));
    QTRY_VERIFY(!SharedServer().requestsFor(kStartPage).isEmpty());
}

void TestStartup::newerLoadDuringCommandLineLetsStepsGoOn()
{
    // The command line's page never comes; 开始播放 meanwhile cancels that
    // load, and the remaining steps go on.
    const QString stalled = QStringLiteral("http://www.videosite.example/albumplay/Stalled.html");
    CannedResponse stall;
    stall.raw = [](int socket) {
        while (TestHttpServer::peerStillThere(socket, std::chrono::milliseconds(100))) {
        }
    };
    SharedServer().setPage(stalled, stall);
    ArgumentsGuard commandLine({stalled});
    makeProgram();
    QSignalSpy ended(m_form, &MainWindow::showTasksEnded);
    m_form->show();
    // The command line's step has begun its load (the page itself was asked
    // for while the window was built).
    QTRY_VERIFY(window().load().isRunning());
    QCOMPARE(window().load().address(), stalled);
    QVERIFY(!SharedServer().requestsFor(stalled).isEmpty());
    QVERIFY(ended.isEmpty());
    QVERIFY(!ui().playerPane->isSilent());

    ui().addressBox->setText(kSampleAlbum);
    QTest::mouseClick(ui().playButton, Qt::LeftButton);
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(ui().playerPane->isSilent());
    QVERIFY(!contextMenuEntry().isEmpty());
    QTRY_COMPARE(listRowCount(), 6);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestStartup::illFormedCommandLineOnlyShowsFormatMessage()
{
    showWindow({QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.HTML")});
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(m_boxes->boxes.first().text.startsWith(QStringLiteral("请输入正确格式播放地址 例:")));
    QVERIFY(ui().playerPane->isSilent());
    QVERIFY(!contextMenuEntry().isEmpty());
}

void TestStartup::contextMenuEntryNamesProgramFolder()
{
    showWindow();
    QCOMPARE(contextMenuEntry(), QCoreApplication::applicationDirPath() + QStringLiteral("/korvani.html"));
    // Read as the store keeps it: one section per key, under the user's root.
    QSettings store(TRegistry::StoragePath(), QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("HKEY_CURRENT_USER/Software/Microsoft/Internet Explorer/MenuExt/"
                                        "使用无广告Korvani播放器/@"))
                 .toString(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/korvani.html"));
}

void TestStartup::contextMenuEntryFollowsTheProgram()
{
    // The real program, started from two folders in turn, rewrites the entry.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString registryFile = home.filePath(QStringLiteral("config/Korvani/registry.ini"));
    for (const QString& folder : {QStringLiteral("first"), QStringLiteral("second place")}) {
        const QString dir = home.filePath(folder);
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + QStringLiteral("/korvani");
        QFile::remove(program);
        QVERIFY(QFile::copy(QStringLiteral(KORVANI_EXECUTABLE), program));
        QFile::remove(dir + QStringLiteral("/korvani-window"));
        QVERIFY(QFile::copy(QStringLiteral(KORVANI_WINDOW_EXECUTABLE), dir + QStringLiteral("/korvani-window")));

        QProcess korvani;
        korvani.setProcessEnvironment(programEnvironment(home));
        korvani.start(program, {});
        QVERIFY(korvani.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(QSettings(registryFile, QSettings::IniFormat)
                                      .value(QStringLiteral("HKEY_CURRENT_USER/Software/Microsoft/Internet Explorer/"
                                                            "MenuExt/使用无广告Korvani播放器/@"))
                                      .toString(),
                                  dir + QStringLiteral("/korvani.html"), 30000);
        korvani.terminate();
        QVERIFY(korvani.waitForFinished());
    }
}

void TestStartup::contextMenuKeyThatCannotBeOpenedIsSkipped()
{
    // The configuration folder is taken by a file: the key can be neither
    // opened nor created.
    const QString folder = QFileInfo(TRegistry::StoragePath()).absolutePath();
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    showWindow();
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(ui().playerPane->isSilent());
    QFile::remove(folder);
}

void TestStartup::contextMenuValueThatCannotBeWrittenIsReported()
{
    // The store's file is taken by a folder: the key opens, the value cannot be written.
    QVERIFY(QDir().mkpath(TRegistry::StoragePath()));
    showWindow();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Error);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("Failed to set data for ''"));
    QDir(TRegistry::StoragePath()).removeRecursively();
}

void TestStartup::onlyThePlayerPaneIsSilent()
{
    const QString alertPage = QStringLiteral("http://www.trelvane.example/alert.html");
    CannedResponse alerting;
    alerting.body = "<html><body><script>alert('hello from the page');</script></body></html>";
    SharedServer().setPage(alertPage, alerting);
    showWindow();
    QVERIFY(ui().playerPane->isSilent());
    QVERIFY(!ui().advertStrip->isSilent());

    int dialogs = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    watcher.start(20);

    QSignalSpy playerLoaded(ui().playerPane, &QWebEngineView::loadFinished);
    ui().playerPane->navigate(alertPage);
    QTRY_VERIFY(std::any_of(playerLoaded.begin(), playerLoaded.end(), [&](const QList<QVariant>&) {
        return ui().playerPane->url().toString() == alertPage;
    }));
    awaitSentinel();
    QCOMPARE(dialogs, 0);

    ui().advertStrip->navigate(alertPage);
    QTRY_COMPARE(dialogs, 1);
}

void TestStartup::signalEndsProgramAtAnyMoment_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("awaited"); // the request after which the signal comes
    // The update prompt is up and an ill-formed address waits to bring up
    // the next box: the signal must end the program, not just the box that
    // happens to run.
    QTest::newRow("update prompt open") << QStringLiteral("1.2") << QStringLiteral("not-an-address") << kUpdateInfoPage;
    // A page that never ends is being fetched.
    const QString endless = QStringLiteral("http://www.videosite.example/albumplay/endless.html");
    QTest::newRow("endless page loading") << QStringLiteral("1.1") << endless << endless;
}

void TestStartup::signalEndsProgramAtAnyMoment()
{
    QFETCH(QString, version);
    QFETCH(QString, argument);
    QFETCH(QString, awaited);
    PublishVersion(version);
    CannedResponse endless;
    endless.raw = [](int socket) {
        TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
        // A byte every 100 ms for as long as the client listens.
        while (TestHttpServer::peerStillThere(socket, std::chrono::milliseconds(100)) &&
               ::send(socket, " ", 1, MSG_NOSIGNAL) == 1) {
        }
    };
    SharedServer().setPage(QStringLiteral("http://www.videosite.example/albumplay/endless.html"), endless);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess korvani;
    korvani.setProcessEnvironment(programEnvironment(home));
    korvani.start(QStringLiteral(KORVANI_EXECUTABLE), {argument});
    QVERIFY(korvani.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(awaited).isEmpty(), 30000);

    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(korvani.processId()), SIGTERM);
    QVERIFY2(korvani.waitForFinished(5000), "still running 5 s after SIGTERM");
    qInfo("ended %lld ms after SIGTERM", static_cast<long long>(clock.elapsed()));
    QCOMPARE(korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvani.exitCode(), 0);
}

void TestStartup::hostileFileLetsTheProgramStart_data()
{
    QTest::addColumn<QString>("file"); // in the program's folders
    QTest::addColumn<PlantFile>("plant");
    for (const HostileFile& hostile : hostileSettingsFiles("Playback", "NextEpisodePlaysByItself=false\n"))
        QTest::addRow("settings.ini, %s", hostile.name) << QStringLiteral("config/Korvani/settings.ini") << hostile.plant;
    // Read and written at the last show-time step, after the window shows.
    for (const HostileFile& hostile : hostileSettingsFiles("HKEY_CURRENT_USER", "A=b\n"))
        QTest::addRow("registry.ini, %s", hostile.name) << QStringLiteral("config/Korvani/registry.ini") << hostile.plant;
    // The other files opened at start: the history, the running window's lock.
    for (const char* file : {"data/Korvani/history.sqlite", "data/Korvani/history.sqlite-wal", "runtime/korvani.lock"}) {
        QTest::addRow("%s, a pipe", file) << QString::fromLatin1(file) << plantPipe();
        QTest::addRow("%s, a folder", file) << QString::fromLatin1(file) << plantFolder();
        QTest::addRow("%s, a zero device linked", file) << QString::fromLatin1(file) << plantLinkedZeroDevice();
    }
}

void TestStartup::hostileFileLetsTheProgramStart()
{
    QFETCH(QString, file);
    QFETCH(PlantFile, plant);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString planted = home.filePath(file);
    QVERIFY(QDir().mkpath(QFileInfo(planted).absolutePath()));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(plant(planted));
    QProcessEnvironment environment = programEnvironment(home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvani.startup.debug=true"));
    QProcess korvani;
    korvani.setProcessEnvironment(environment);
    korvani.start(QStringLiteral(KORVANI_EXECUTABLE), {});
    QVERIFY(korvani.waitForStarted());
    // The show-time steps run once the window shows; the last one writes the
    // context-menu entry. A hung start never gets there, a crash ends first.
    QByteArray log;
    const QByteArray lastStep = "show-time step: \"context-menu entry\"";
    QTRY_VERIFY_WITH_TIMEOUT((log += korvani.readAllStandardError()).contains(lastStep) ||
                                 korvani.state() == QProcess::NotRunning,
                             30000);
    QVERIFY2(log.contains(lastStep), log.right(2000).constData());
    if (korvani.state() != QProcess::NotRunning) {
        korvani.terminate();
        QVERIFY2(korvani.waitForFinished(5000), "still running 5 s after SIGTERM");
    }
    QCOMPARE(korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvani.exitCode(), 0);
}

void TestStartup::handOverDuringStartUpPlaysAfterTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("an address to start with") << QStringList{kSampleAlbum};
    QTest::newRow("none") << QStringList{};
}

void TestStartup::handOverDuringStartUpPlaysAfterTheCommandLine()
{
    QFETCH(QStringList, arguments);
    // The update page answers only when the test lets it: the start-up steps
    // are still running when the second launch hands its address over.
    std::atomic<bool> release{false};
    CannedResponse slowUpdate;
    slowUpdate.raw = [&release](int socket) {
        while (!release && TestHttpServer::peerStillThere(socket, std::chrono::milliseconds(20))) {
        }
        const QByteArray body = "Korvani\xe6\x97\xa0\xe5\xb9\xbf\xe5\x91\x8a\xe6\x92\xad\xe6\x94\xbe\xe5\x99\xa8###1.1###";
        TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    SharedServer().setPage(kUpdateInfoPage, slowUpdate);
    const QString later = QStringLiteral("http://www.videosite.example/albumplay/Later.html");
    QVector<FixtureEpisode> laterEpisodes = SampleEpisodes();
    for (FixtureEpisode& episode : laterEpisodes)
        episode.code += QStringLiteral("later");
    SharedServer().setPage(later, GbkPage(AlbumPage(laterEpisodes)));
    const QString firstPlayer = playerAddress(SampleEpisodes().first().code);
    const QString laterPlayer = playerAddress(laterEpisodes.first().code);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess korvani;
    QProcessEnvironment environment = programEnvironment(home);
    // Each pane's navigations and the hand-over's wait, in the order the
    // program makes them.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvani.panes.debug=true;korvani.startup.debug=true"));
    korvani.setProcessEnvironment(environment);
    korvani.start(QStringLiteral(KORVANI_EXECUTABLE), arguments);
    QVERIFY(korvani.waitForStarted());
    QString log;
    const auto readLog = [&] {
        log += QString::fromUtf8(korvani.readAllStandardError());
        return log;
    };
    const auto end = qScopeGuard([&] {
        release = true;
        korvani.kill();
        korvani.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(kUpdateInfoPage).isEmpty(), 30000);

    QProcess again;
    again.setProcessEnvironment(programEnvironment(home));
    again.start(QStringLiteral(KORVANI_EXECUTABLE), {later});
    QVERIFY(again.waitForFinished(10000));
    QCOMPARE(again.exitCode(), 0);
    // The update page answers once the handed-over address waits, or has
    // already played, as it would if nothing held it.
    QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(QStringLiteral("waits for the start-up")) ||
                                 readLog().contains(QStringLiteral("navigates to QUrl(\"%1\")").arg(laterPlayer)),
                             30000);
    release = true;

    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(laterPlayer).isEmpty(), 60000);
    // The command line's address loaded first; the handed-over one came
    // after it and stands.
    QStringList order;
    for (const RecordedRequest& request : SharedServer().requests()) {
        if (request.url == kSampleAlbum || request.url == later || request.url == firstPlayer || request.url == laterPlayer)
            order << request.url;
    }
    order.removeAll(firstPlayer); // superseded before it reaches the network, or not
    QCOMPARE(order, QStringList(arguments) << later << laterPlayer);
    // Nor does the start page replace it. Both start pages are opened in one
    // step: once the advert pane's navigation is logged, the player pane's is.
    static const QRegularExpression navigation(QStringLiteral("\"(WebBrowser[12])\" navigates to QUrl\\(\"([^\"]*)\"\\)"));
    QString lastPlayed;
    bool advert = false;
    bool played = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QRegularExpressionMatchIterator it = navigation.globalMatch(readLog()); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                if (match.captured(1) == QLatin1String("WebBrowser1")) {
                    lastPlayed = match.captured(2);
                    played = played || lastPlayed == laterPlayer;
                } else {
                    advert = advert || match.captured(2) == kAdvertPage;
                }
            }
            return advert && played;
        }(),
        30000);
    QCOMPARE(lastPlayed, laterPlayer);
}

KORVANI_WINDOW_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
