// Full-screen video in the player pane: entered through the page's own button
// (a real click; requestFullscreen() needs the user's gesture), left by Esc or
// by the page, with the window exactly as it was; the card announcing the
// next episode goes with the video.

#include "app/VideoWindows.h"
#include "app/UpNextCard.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kVideoPage = QStringLiteral("http://www.videosite.example/fullscreen-test.html");
const QString kNextPage = QStringLiteral("http://www.videosite.example/fullscreen-next.html");

// A button over the whole page, and a count of the Esc keys the page was given.
const QByteArray kVideoPageBody =
    "<html><body style='margin:0'>"
    "<button id='full' style='position:fixed;left:0;top:0;width:100%;height:100%'>全屏</button>"
    "<script>"
    "window.escapes = 0;"
    "document.addEventListener('keydown', (e) => { if (e.key === 'Escape') ++window.escapes; }, true);"
    "document.getElementById('full').onclick = () => document.documentElement.requestFullscreen();"
    "</script></body></html>";

QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script gave no answer: %s", qPrintable(script));
    return result;
}

} // namespace

class TestFullScreen : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void leftByEscOrByThePage_data();
    void leftByEscOrByThePage();
    void nextPageStaysInFullScreen();

private:
    // Loads the page into the pane and clicks it into the page's own full screen.
    void enterByThePage(QWebEnginePage* page);
    // Clicks the page's full-screen button until the video is in full screen.
    void clickIntoFullScreen();
    VideoWindows* fullScreen() { return ui().playerPane->findChild<VideoWindows*>(); }
};

void TestFullScreen::init()
{
    prepareSite();
    CannedResponse page;
    page.body = kVideoPageBody;
    SharedServer().setPage(kVideoPage, page);
    SharedServer().setPage(kNextPage, page);
    openWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestFullScreen::cleanup()
{
    closeWindow();
}

void TestFullScreen::leftByEscOrByThePage_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Esc") << true;
    QTest::newRow("the page") << false;
}

void TestFullScreen::leftByEscOrByThePage()
{
    QFETCH(bool, byEsc);
    BrowserPane* player = ui().playerPane;
    QWebEnginePage* page = player->page();
    QSignalSpy loaded(player, &QWebEngineView::loadFinished);
    player->navigate(kVideoPage);
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(loaded.first().first().toBool());
    const QRect windowBefore = m_form->geometry();
    const QRect playerBefore = player->geometry();
    QVERIFY(fullScreen());
    QVERIFY(!fullScreen()->window());
    auto* card = m_form->findChild<UpNextCard*>(QStringLiteral("UpNextCard"));
    QVERIFY(card);

    clickIntoFullScreen();
    QWidget* window = fullScreen()->window();
    QCOMPARE(window, fullScreen()->fullScreenWindow());
    QTRY_VERIFY(window->isFullScreen());
    QCOMPARE(fullScreen()->view()->page(), page);
    QCOMPARE(window->geometry(), window->screen()->geometry());
    QTRY_COMPARE(evaluate(page, QStringLiteral("document.fullscreenElement !== null")).toBool(), true);
    QCOMPARE(m_form->geometry(), windowBefore);
    // The card announcing the next episode goes where the video is.
    QCOMPARE(card->parentWidget(), window);

    if (byEsc) {
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window->focusProxy() ? window->focusProxy() : window, Qt::Key_Escape);
    } else {
        evaluate(page, QStringLiteral("document.exitFullscreen(); true"));
    }
    QTRY_VERIFY(!fullScreen()->window());
    QTRY_COMPARE(evaluate(page, QStringLiteral("document.fullscreenElement === null")).toBool(), true);
    // Esc ends full screen and nothing else: the page never saw the key.
    QCOMPARE(evaluate(page, QStringLiteral("window.escapes")).toInt(), 0);
    // The same page, not reloaded, back in the pane; the window as it was.
    QCOMPARE(player->page(), page);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(player->url(), QUrl(kVideoPage));
    QCOMPARE(m_form->geometry(), windowBefore);
    QCOMPARE(card->parentWidget(), player->parentWidget());
    QCOMPARE(player->geometry(), playerBefore);
    QVERIFY(player->isVisible());
}

void TestFullScreen::clickIntoFullScreen()
{
    // The page draws before it takes clicks: click until the button has one.
    BrowserPane* player = ui().playerPane;
    QVERIFY(QTest::qWaitForWindowExposed(player->window()));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (!fullScreen()->window())
                QTest::mouseClick(player->focusProxy(), Qt::LeftButton, {}, player->rect().center());
            return fullScreen()->window() != nullptr;
        }(),
        10000);
}

void TestFullScreen::enterByThePage(QWebEnginePage* page)
{
    BrowserPane* player = ui().playerPane;
    QSignalSpy loaded(player, &QWebEngineView::loadFinished);
    player->navigate(kVideoPage);
    QTRY_COMPARE(loaded.size(), 1);
    clickIntoFullScreen();
    QTRY_COMPARE(evaluate(page, QStringLiteral("document.fullscreenElement !== null")).toBool(), true);
}

void TestFullScreen::nextPageStaysInFullScreen()
{
    // The page leaves its full screen when it goes, as the next episode's
    // page replaces it: the video stays in the full-screen window.
    // Asked for while another view shows it, the pane would make a new one.
    QWebEnginePage* page = ui().playerPane->page();
    enterByThePage(page);
    if (QTest::currentTestFailed())
        return;
    QWidget* window = fullScreen()->fullScreenWindow();
    QVERIFY(window);
    BrowserPane* player = ui().playerPane;
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    fullScreen()->keepThroughNavigation();
    player->navigate(kNextPage);
    QTRY_COMPARE(loaded.size(), 1);
    // A round trip through the new page: a request of its own to leave full
    // screen would have reached the program before its answer.
    runInPlayer(QStringLiteral("0"));
    QCOMPARE(fullScreen()->fullScreenWindow(), window);
    QVERIFY(window->isFullScreen());
    QCOMPARE(fullScreen()->view()->url(), QUrl(kNextPage));
    // Esc still ends it: the page is in no full screen of its own now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!fullScreen()->window());
    QCOMPARE(player->page(), page);
    QCOMPARE(page->url(), QUrl(kNextPage));
}

KORVANI_WINDOW_TEST_MAIN(TestFullScreen)
#include "tst_fullscreen.moc"
