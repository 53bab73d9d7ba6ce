// What a hostile page can make the window do: rows and captions stay
// bounded however large the page, and pop-up windows reach the desktop
// browser only when the user asked for them.

#include "app/MainWindow.h"
#include "app/pages/ChannelPage.h"
#include "platform/Shell.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QWebEngineSettings>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kCaptionPrefix = QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ");
const QString kSentinel = QStringLiteral("http://sentinel.example/done");

CannedResponse html(const QString& text)
{
    CannedResponse page;
    page.contentType = "text/html; charset=utf-8";
    page.body = text.toUtf8();
    return page;
}

// A page that asks for a window every 50 ms, ten times, and then for the
// sentinel: once the server sees it, every request has been made.
QString timedPopupPage()
{
    return QStringLiteral("<html><body><script>"
                          "let n = 0;"
                          "const t = setInterval(() => {"
                          "  window.open('http://popup.example/' + n);"
                          "  if (++n == 10) { clearInterval(t); new Image().src = '%1'; }"
                          "}, 50);"
                          "</script></body></html>")
        .arg(kSentinel);
}

// A page that is one big link opening a new window.
QString clickablePage(const QString& target)
{
    return QStringLiteral("<html><body style='margin:0'><a id='x' target='_blank' href='%1' "
                          "style='display:block;width:100vw;height:100vh'>x</a></body></html>")
        .arg(target);
}

} // namespace

class TestHostilePages : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void hugeTitleIsCutInListAndCaption();
    void millionRowPageIsCappedAtRowLimit();
    void advertOpensWindowsOnlyOnClick();
    void retiredChannelPaneRefusesEveryWindow();
    void windowIsAnnouncedAsWindow();
    void panesStayOnTheWeb_data();
    void panesStayOnTheWeb();

private:
    void waitForSentinel();

    QList<QUrl> m_opened;
    std::unique_ptr<BrowserOpenerGuard> m_opener;
};

void TestHostilePages::init()
{
    prepareSite();
    m_opened.clear();
    m_opener = std::make_unique<BrowserOpenerGuard>([this](const QUrl& url) { m_opened.append(url); });
    openWindow();
}

void TestHostilePages::cleanup()
{
    closeWindow();
    m_opener.reset();
}

void TestHostilePages::waitForSentinel()
{
    QTRY_VERIFY_WITH_TIMEOUT(!SharedServer().requestsFor(kSentinel).isEmpty(), 20000);
}

void TestHostilePages::hugeTitleIsCutInListAndCaption()
{
    // Six million CJK characters in one title: 12 MB as GB2312. Shown whole,
    // such a caption breaks the window system's connection.
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/huge.html");
    const QString title(6'000'000, QChar(0x957F));
    SharedServer().setPage(address, GbkPage(QStringLiteral("{iid:1,title:\"%1\",icode:\"X\"}").arg(title)));
    load(address);

    QCOMPARE(listRowCount(), 1);
    const QString shown = listText(0, 0);
    QCOMPARE(shown, title.left(1024) + QStringLiteral("…"));
    QCOMPARE(m_form->windowTitle(), kCaptionPrefix + shown);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestHostilePages::millionRowPageIsCappedAtRowLimit()
{
    // One row per 21 bytes: a million rows from a 21 MB page.
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/rows.html");
    SharedServer().setPage(address, GbkPage(QStringLiteral("iid:,title:\"\"icode:\"\"").repeated(1'000'000)));
    load(address);
    QCOMPARE(listRowCount(), 100'000);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestHostilePages::advertOpensWindowsOnlyOnClick()
{
    ui().advertStrip->page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    const QString timed = QStringLiteral("http://www.trelvane.example/adt/timed.html");
    SharedServer().setPage(timed, html(timedPopupPage()));
    ui().advertStrip->navigate(timed);
    waitForSentinel();
    QVERIFY2(m_opened.isEmpty(), qPrintable(QStringLiteral("%1 windows opened").arg(m_opened.size())));

    // A click of the user's still opens the advertised page, unchanged.
    const QString target = QStringLiteral("http://www.trelvane.example/offer?q=%E4%B8%AD&x=1");
    const QString clickable = QStringLiteral("http://www.trelvane.example/adt/click.html");
    SharedServer().setPage(clickable, html(clickablePage(target)));
    QSignalSpy loaded(ui().advertStrip, &QWebEngineView::loadFinished);
    ui().advertStrip->navigate(clickable);
    QTRY_VERIFY(ui().advertStrip->url() == QUrl(clickable) && !loaded.isEmpty() && loaded.last().first().toBool());
    QWidget* surface = ui().advertStrip->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 10));
    QTRY_COMPARE(m_opened.size(), 1);
    QCOMPARE(QString::fromUtf8(m_opened.first().toEncoded()), target);
}

void TestHostilePages::retiredChannelPaneRefusesEveryWindow()
{
    ui().channelTabs->setCurrentIndex(1);
    QPointer<BrowserPane> pane = window().channels().pane();
    QVERIFY(pane);
    const QString target = QStringLiteral("http://other.example/page.html");
    const QString clickable = QStringLiteral("http://original.videosite.example/click.html");
    SharedServer().setPage(clickable, html(clickablePage(target)));
    QSignalSpy loaded(pane.data(), &QWebEngineView::loadFinished);
    // The channel's own first page may still be loading: this page itself
    // has finished, not the load it cut short.
    pane->navigate(clickable);
    QTRY_VERIFY(pane->url() == QUrl(clickable) && !loaded.isEmpty() && loaded.last().first().toBool());

    auto* page = qobject_cast<ChannelPage*>(pane->page());
    QVERIFY(page);
    QSignalSpy reported(page, &ChannelPage::windowRequested);
    page->retire();
    QTest::mouseClick(pane->focusProxy(), Qt::LeftButton, {}, QPoint(20, 10));
    // The click is the page's last act; a sentinel load after it shows the
    // pane has handled it.
    pane->page()->runJavaScript(QStringLiteral("new Image().src = '%1';").arg(kSentinel));
    waitForSentinel();
    QVERIFY(reported.isEmpty());
    QVERIFY(m_opened.isEmpty());
    QVERIFY(SharedServer().requestsFor(target).isEmpty());
}

void TestHostilePages::windowIsAnnouncedAsWindow()
{
    QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(m_form);
    QVERIFY(announced);
    QCOMPARE(announced->role(), QAccessible::Window);
    QCOMPARE(announced->text(QAccessible::Name), QStringLiteral("Korvani无广告简易播放器Ver1.1"));

    const struct {
        QWidget* widget;
        QString name;
    } named[] = {
        {ui().addressBox, QStringLiteral("自定义播放地址:")},
        {ui().episodeList, QStringLiteral("剧集列表")},
        {ui().playerPane, QStringLiteral("播放器")},
        {ui().advertStrip, QStringLiteral("广告")},
        {window().channels().pane(), QStringLiteral("频道浏览器")},
    };
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(control);
        QCOMPARE(control->text(QAccessible::Name), name);
    }
}

void TestHostilePages::panesStayOnTheWeb_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("byScript");
    for (const auto& [name, role] : {std::pair{"player", 0}, {"advert", 1}, {"channel", 2}}) {
        // A script on the page goes for a scheme of its own making; the
        // program itself is asked for a local file.
        QTest::addRow("%s, a script's blob", name) << role << true;
        QTest::addRow("%s, a local file", name) << role << false;
    }
}

void TestHostilePages::panesStayOnTheWeb()
{
    QFETCH(int, role);
    QFETCH(bool, byScript);
    ui().channelTabs->setCurrentIndex(2);
    BrowserPane* const panes[] = {ui().playerPane, ui().advertStrip, window().channels().pane()};
    BrowserPane* pane = panes[role];
    QVERIFY(pane);
    const QString start = QStringLiteral("http://tv.videosite.example/start.html");
    SharedServer().setPage(start, html(QStringLiteral("<html><body>start</body></html>")));
    QSignalSpy loaded(pane, &QWebEngineView::loadFinished);
    pane->navigate(QUrl(start));
    // The start page itself has finished, not an earlier load it cut short.
    QTRY_VERIFY(pane->url() == QUrl(start) && !loaded.isEmpty() && loaded.last().first().toBool());

    // Refused or not, the attempt ends in a finished load; only a refused
    // one leaves the pane where it was.
    QSignalSpy urls(pane, &QWebEngineView::urlChanged);
    loaded.clear();
    if (byScript)
        pane->page()->runJavaScript(QStringLiteral(
            "location.href = URL.createObjectURL(new Blob(['<p>blob</p>'], {type: 'text/html'}));"));
    else
        pane->navigate(QUrl(QStringLiteral("file:///etc/hostname")));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    QCOMPARE(loaded.first().first().toBool(), false);
    QCOMPARE(pane->url(), QUrl(start));
    QVERIFY(urls.isEmpty());
}

KORVANI_WINDOW_TEST_MAIN(TestHostilePages)
#include "tst_hostilepages.moc"
