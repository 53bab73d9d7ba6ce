// The player's own keys and the video's windows with the real program, the
// demo site and a window manager (xfwm4) under Xvfb, on a private session
// bus: Space and the keyboard's Play key pause and resume the video (its
// paused state as the desktop's media controls read it, through playerctl);
// F11 puts the video in full screen, and an episode that ends there starts
// the next one there; Ctrl+Shift+P puts it in a small window that stays on
// top (_NET_WM_STATE_ABOVE), where the next episode plays too, and which does
// not outlive the program's window. Keys are
// typed through XTEST (type_keys.py), windows read from the X server
// (x_windows.py). Skipped without xfwm4, playerctl or python3-xlib.

#include "e2e/DemoSiteProcess.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "web/PageRequest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/VideoWindows1.html");
const QString kCaption = QStringLiteral("Korvani无广告简易播放器Ver1.1");
const QString kSmallWindow = QStringLiteral("小窗播放");

struct XWindow {
    QRect geometry;
    QStringList states;
    QString name;
};

QString runHelper(const QString& script, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess helper;
    helper.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
    if (!helper.waitForFinished(20000))
        return {};
    if (exitCode)
        *exitCode = helper.exitCode();
    if (helper.exitCode() != 0)
        qWarning().noquote() << script << arguments << "ended with" << helper.exitCode() << helper.readAllStandardError();
    return QString::fromUtf8(helper.readAllStandardOutput());
}

QList<XWindow> xWindows()
{
    QList<XWindow> windows;
    for (const QString& line : runHelper(QStringLiteral(KORVANI_X_WINDOWS), {}).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() < 6)
            continue;
        windows.push_back({QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()),
                           parts[4].split(QLatin1Char(',')), parts.mid(5).join(QLatin1Char(' '))});
    }
    return windows;
}

std::optional<XWindow> xWindowNamed(const QString& prefix, const std::function<bool(const XWindow&)>& also = {})
{
    for (const XWindow& window : xWindows()) {
        if (window.name.startsWith(prefix) && (!also || also(window)))
            return window;
    }
    return std::nullopt;
}

} // namespace

class TestVideoWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void spaceAndThePlayKeyPauseAndResume_data();
    void spaceAndThePlayKeyPauseAndResume();
    void fullScreenStaysForTheNextEpisode();
    void smallWindowOnTopShowsTheNextEpisode();
    void closingTheWindowEndsTheProgramWithTheSmallWindowOpen();

private:
    // Types `keys` into the topmost window whose name begins with `window`.
    bool type(const QString& window, const QStringList& keys);
    // Seeks near the end of the playing episode and waits for the next one's player page.
    bool endEpisode();

    QTemporaryDir m_home;
    DemoSiteProcess m_site;
    QProcess m_windowManager;
    QProcess m_korvani;
    QStringList m_playerPages; // of the album's episodes, in order
    int m_episode = 0;         // the one playing
};

void TestVideoWindows::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xfwm4")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
        QSKIP("xfwm4 or playerctl is missing (scripts/install-deps.sh test)");
    int status = 0;
    runHelper(QStringLiteral(KORVANI_X_WINDOWS), {}, &status);
    if (status == 77)
        QSKIP("python3-xlib is missing (scripts/install-deps.sh test)");
    QVERIFY(m_home.isValid());
    QVERIFY(makeProgramHome(m_home.path()));
    // A window manager that keeps windows above others when asked.
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off")});
    QVERIFY(m_windowManager.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
        }(),
        20000);

    const QString failure = m_site.start(m_home.filePath(QStringLiteral("requests.log")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const EpisodeRows rows = scanPage(kAlbum, HttpRequestText(kAlbum, kMethodGet, QString(), kVideoPageCharset));
    for (const EpisodeRow& row : rows)
        m_playerPages << playerAddress(row.code);
    QVERIFY(m_playerPages.size() >= 3);
    const QString started = startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home.path(), m_site,
                                               {kAlbum}, QStringLiteral("korvani.panes.debug=true"));
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QTRY_VERIFY_WITH_TIMEOUT(m_site.requestedUrls().contains(m_playerPages.first()), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 30000);
}

void TestVideoWindows::cleanupTestCase()
{
    endProgram(m_korvani);
    if (QTest::currentTestFailed())
        qInfo().noquote() << QString::fromUtf8(m_korvani.readAllStandardError());
    m_windowManager.terminate();
    m_windowManager.waitForFinished();
}

bool TestVideoWindows::type(const QString& window, const QStringList& keys)
{
    int status = 0;
    runHelper(QStringLiteral(KORVANI_TYPE_KEYS), QStringList{window} + keys, &status);
    return status == 0;
}

bool TestVideoWindows::endEpisode()
{
    const QString next = m_playerPages.value(m_episode + 1);
    playerctl({QStringLiteral("position"), QStringLiteral("63")});
    if (!QTest::qWaitFor([&] { return m_site.requestedUrls().contains(next); }, 20000))
        return false;
    ++m_episode;
    return true;
}

void TestVideoWindows::spaceAndThePlayKeyPauseAndResume_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Space") << QStringLiteral("space");
    QTest::newRow("K") << QStringLiteral("k");
    QTest::newRow("the keyboard's Play key") << QStringLiteral("XF86AudioPlay");
}

void TestVideoWindows::spaceAndThePlayKeyPauseAndResume()
{
    QFETCH(QString, key);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 10000);
    QVERIFY(type(kCaption, {key}));
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"), 10000);
    QVERIFY(type(kCaption, {key}));
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 10000);
}

void TestVideoWindows::fullScreenStaysForTheNextEpisode()
{
    const QRect screen = xWindowNamed(kCaption)->geometry;
    QVERIFY(type(kCaption, {QStringLiteral("F11")}));
    const auto fullScreen = [](const XWindow& window) {
        return window.states.contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")) && window.geometry.topLeft() == QPoint(0, 0) &&
               window.geometry.width() >= 1280 && window.geometry.height() >= 1024;
    };
    QTRY_VERIFY_WITH_TIMEOUT(xWindowNamed(kCaption, fullScreen).has_value(), 10000);
    Q_UNUSED(screen);

    QVERIFY2(endEpisode(), "the next episode was not asked for");
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}) == m_playerPages.value(m_episode), 10000);
    // Still in full screen once the new page has played a second of its
    // video: a page that left full screen would have left it by then.
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({QStringLiteral("position")}).toDouble() >= 1.0, 10000);
    QVERIFY(xWindowNamed(kCaption, fullScreen).has_value());

    QVERIFY(type(kCaption, {QStringLiteral("Escape")}));
    QTRY_VERIFY_WITH_TIMEOUT(!xWindowNamed(kCaption, fullScreen).has_value(), 10000);
}

void TestVideoWindows::smallWindowOnTopShowsTheNextEpisode()
{
    QVERIFY(type(kCaption, {QStringLiteral("ctrl+shift+p")}));
    const auto onTop = [](const XWindow& window) {
        return window.states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(xWindowNamed(kSmallWindow, onTop).has_value(), 10000);
    const QRect place = xWindowNamed(kSmallWindow)->geometry;
    QVERIFY2(place.width() < 800 && place.height() < 600, "a small window");

    QVERIFY2(endEpisode(), "the next episode was not asked for");
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({QStringLiteral("position")}).toDouble() >= 1.0, 10000);
    QVERIFY(xWindowNamed(kSmallWindow, onTop).has_value());

    // The key again puts the video back in the pane; the place is kept.
    QVERIFY(type(kCaption, {QStringLiteral("ctrl+shift+p")}));
    QTRY_VERIFY_WITH_TIMEOUT(!xWindowNamed(kSmallWindow).has_value(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_home.filePath(QStringLiteral("config/Korvani/small-window"))), 5000);
}

void TestVideoWindows::closingTheWindowEndsTheProgramWithTheSmallWindowOpen()
{
    QVERIFY(type(kCaption, {QStringLiteral("ctrl+shift+p")}));
    QTRY_VERIFY_WITH_TIMEOUT(xWindowNamed(kSmallWindow).has_value(), 10000);
    // Ctrl+Q in the program's window, as 退出程式.
    QVERIFY(type(kCaption, {QStringLiteral("ctrl+q")}));
    QVERIFY2(m_korvani.waitForFinished(15000), "the small window kept the program running");
    QCOMPARE(m_korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_korvani.exitCode(), 0);
    QVERIFY(!xWindowNamed(kSmallWindow).has_value());
}

QTEST_GUILESS_MAIN(TestVideoWindows)
#include "tst_videowindows.moc"
