// The real program under a Wayland compositor: Debian's weston, headless,
// with Qt's Wayland plugin; the demo site as the proxy. Korvani loads an
// album from its command line and plays the first episode, and a picture of
// the compositor's screen shows its window.

#include "common/Hosts.h"
#include "e2e/DemoSiteProcess.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "support/ProxyEnvironment.h"
#include "web/PageRequest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace korvani;

namespace {

// Both the test's own scan and the program's command line use this address, so the first row found
// here is the one the program should play.
const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
// The compositor creates its socket under this name, and its clients look it up through
// WAYLAND_DISPLAY.
const QString kSocketName = QStringLiteral("korvani-test");

// Compares every pixel with the top left one, so a screen of any single colour is blank and one
// differing pixel is enough to make it not blank. A null image has no pixels and counts as blank
// too.
bool IsBlank(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (pixels.pixel(x, y) != pixels.pixel(0, 0))
                return false;
        }
    }
    return true;
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void albumPlaysInAWaylandWindow();

private:
    QProcessEnvironment waylandEnvironment() const;
    QImage screenshot();
    QStringList requestedUrls() const;

    // Declared before the processes, so destroyed after them: their logs, socket and pictures lie
    // in this folder.
    QTemporaryDir m_home;
    QString m_weston;
    QString m_screenshooter;
    test::DemoSiteProcess m_site;
    QProcess m_compositor;
    QProcess m_korvani;
    int m_screenshots = 0;
};

void TestWayland::initTestCase()
{
    m_weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    m_screenshooter = QStandardPaths::findExecutable(QStringLiteral("weston-screenshooter"));
    const bool plugin = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
                            .entryList({QStringLiteral("libqwayland-*.so")})
                            .size() > 0;
    if (m_weston.isEmpty() || m_screenshooter.isEmpty() || !plugin)
        QSKIP("weston or Qt's Wayland plugin is missing (scripts/install-deps.sh test installs weston and qt6-wayland)");
    QVERIFY(m_home.isValid());
    QVERIFY(test::makeProgramHome(m_home.path()));

    // Holds the failure text, so empty means the site is up.
    const QString started = m_site.start(m_home.filePath(QStringLiteral("requests.log")));
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // --debug lets weston-screenshooter take its picture.
    m_compositor.setProcessEnvironment(waylandEnvironment());
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    m_compositor.setStandardOutputFile(m_home.filePath(QStringLiteral("weston.log")));
    m_compositor.start(m_weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + kSocketName,
                                  QStringLiteral("--use-pixman"), QStringLiteral("--width=1280"),
                                  QStringLiteral("--height=900"), QStringLiteral("--idle-time=0"), QStringLiteral("--debug")});
    QVERIFY(m_compositor.waitForStarted());
    // A started process is not yet a listening one. Clients can connect only once the socket
    // exists, at the path that XDG_RUNTIME_DIR and WAYLAND_DISPLAY give them.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_home.filePath(QStringLiteral("runtime/")) + kSocketName), 30000);
}

// Clients end before what they depend on: the program first, while its display and site are still
// there, then the compositor, then the site.
void TestWayland::cleanupTestCase()
{
    test::endProgram(m_korvani);
    test::endProgram(m_compositor);
    m_site.stop();
}

// Shared by the compositor, the screenshot tool and the program, so that all three meet at the
// same socket. With DISPLAY removed, none of them can reach an X server the test was started
// under.
QProcessEnvironment TestWayland::waylandEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocketName);
    return environment;
}

// Returns a null image on any failure, so callers must check for that before using the picture.
QImage TestWayland::screenshot()
{
    // The tool saves wayland-screenshot-TIME.png in its working folder.
    const QString folder = m_home.filePath(QStringLiteral("screenshot-%1").arg(++m_screenshots));
    if (!QDir().mkpath(folder))
        return {};
    QProcess shooter;
    shooter.setProcessEnvironment(waylandEnvironment());
    shooter.setWorkingDirectory(folder);
    shooter.start(m_screenshooter, {});
    if (!shooter.waitForFinished(30000) || shooter.exitCode() != 0) {
        qWarning() << "weston-screenshooter:" << shooter.readAllStandardError();
        return {};
    }
    const QStringList pictures = QDir(folder).entryList({QStringLiteral("*.png")});
    // Each call has a folder of its own, so exactly one picture is expected; none or several give
    // a null image.
    return pictures.size() == 1 ? QImage(folder + QLatin1Char('/') + pictures.first()) : QImage();
}

QStringList TestWayland::requestedUrls() const
{
    return m_site.requestedUrls();
}

void TestWayland::albumPlaysInAWaylandWindow()
{
    const EpisodeRows rows = scanPage(kAlbum, HttpRequestText(kAlbum, kMethodGet, QString(), kVideoPageCharset));
    QVERIFY(!rows.isEmpty());
    // The picture to compare with: the desktop once the shell has drawn it.
    QImage before;
    // The expression runs afresh on each try, so every try takes a new picture and the last one
    // stays in before for the comparison below.
    QTRY_VERIFY_WITH_TIMEOUT(!(before = screenshot()).isNull() && !IsBlank(before), 30000);

    QProcessEnvironment environment = waylandEnvironment();
    // Names the platform plugin outright, so Qt does not choose another.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    m_korvani.setProcessEnvironment(environment);
    m_korvani.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_korvani.start(QStringLiteral(KORVANI_EXECUTABLE), {kAlbum});
    QVERIFY(m_korvani.waitForStarted());

    // The album is listed and its first episode's player page asked for.
    QTRY_VERIFY_WITH_TIMEOUT(requestedUrls().contains(playerAddress(rows.first().code)), 90000);
    // The request alone would also be seen from a program that crashed just after sending it.
    QCOMPARE(m_korvani.state(), QProcess::Running);

    // The window is on the screen: a good part of the picture changed.
    const QImage after = screenshot();
    QVERIFY(!after.isNull());
    // The loop below takes its bounds from the first picture and reads both, so the sizes must
    // agree.
    QCOMPARE(after.size(), before.size());
    const QImage first = before.convertToFormat(QImage::Format_RGB32);
    const QImage second = after.convertToFormat(QImage::Format_RGB32);
    // Of 1280 × 900 = 1,152,000 pixels, more than a fifth, 230,400, must differ. A window of 800 ×
    // 450 covers 360,000, which leaves room for some 129,000 that happen to match the desktop.
    qsizetype changed = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x)
            changed += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    }
    // The window is about 800 × 450 pixels of the 1280 × 900 screen.
    QVERIFY2(changed > first.width() * first.height() / 5, qPrintable(QStringLiteral("%1 pixels changed").arg(changed)));
}

// The test opens no window itself, and QImage works without a GUI application, so the test needs
// no display of its own.
QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
