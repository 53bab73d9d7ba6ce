// Channel browsing: which tab holds the channel browser, when it is renewed,
// its history, its layout, and the new-window requests of its pages.

#include "app/ChannelBrowser.h"
#include "app/MainWindow.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"

#include <QSignalSpy>
#include <QToolBar>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

using namespace korvani;
using namespace korvani::test;

namespace {

// The addresses the tests expect: tab 2 loads kTv, tab 3 kMovie and tab 6 kTop, while the buttons
// tagged 100 and 101 load kHot and kFinance. They are compared as whole strings, so the closing
// slash counts.
const QString kTv = QStringLiteral("http://tv.videosite.example/");
const QString kMovie = QStringLiteral("http://movie.videosite.example/");
const QString kTop = QStringLiteral("http://www.videosite.example/top/");
const QString kHot = QStringLiteral("http://hot.videosite.example/");
const QString kFinance = QStringLiteral("http://finance.videosite.example/");

// Only an exact match with an entry of either table counts, so a page below a channel, such as
// next.html under kTv, is left out.
bool isChannelHome(const QString& url)
{
    return std::find(kChannelTabAddresses.begin(), kChannelTabAddresses.end(), url) != kChannelTabAddresses.end() ||
           std::find(kSubCategoryAddresses.begin(), kSubCategoryAddresses.end(), url) != kSubCategoryAddresses.end();
}

// Filters the server's request log down to the channel home pages, keeping its order and its
// repeats: leaving a channel and renewing it later gives kHot, kTv, kHot. Other requests, such as
// pages followed inside a channel, do not disturb the comparison.
QStringList channelLoads()
{
    QStringList loads;
    for (const RecordedRequest& request : SharedServer().requests()) {
        if (isChannelHome(request.url))
            loads << request.url;
    }
    return loads;
}

QStringList ev(std::initializer_list<const char*> events)
{
    QStringList list;
    for (const char* event : events)
        list << QString::fromLatin1(event);
    return list;
}

// Every address a pane starts to load while this lives, even one that a
// later load cuts short before it reaches the server.
class StartedLoads : public QObject {
public:
    explicit StartedLoads(QWebEnginePage* page)
    {
        // Only the start of a load is recorded, so each load counts once whether it then finishes,
        // fails or is replaced. Passing this as the context ends the connection when the recorder
        // goes out of scope before the page does.
        connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                addresses << info.url().toString();
        });
    }
    QStringList addresses;
};

// The body goes in as it is, unescaped, so callers can pass markup; it has to be UTF-8 to agree
// with the charset the page declares.
CannedResponse page(const QByteArray& body)
{
    CannedResponse response;
    response.body = "<html><head><meta charset='utf-8'></head><body>" + body + "</body></html>";
    return response;
}

} // namespace

// Drives a real window against the shared local server, with a new window for each test function
// and data row. apply() acts as the user would, waitForLoad() follows the pane, and channelLoads()
// reads what the server was asked for. A renewal is recognised by the pane pointer changing, so
// tests keep the old pointer and compare. Wherever a test claims that nothing was loaded,
// awaitSentinel() comes first, as a request still on its way would otherwise go unnoticed.
class TestChannels : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void transitions_data();
    void transitions();
    void historySurvivesLeavingAndComingBack();
    void renewalStartsHistoryAfresh();
    void backAndForwardWithoutPagesDoNothing();
    void layoutOnChannelTab();
    void layoutOnSubCategoryTab();
    void videoLinkInNewWindowPlaysOnFirstTab_data();
    void videoLinkInNewWindowPlaysOnFirstTab();
    void otherAddressLoadsInChannelBrowser_data();
    void otherAddressLoadsInChannelBrowser();
    void localAddressFromNewWindowIsRefused();
    void videoLinkOfWrongFormGetsFormatMessage();
    void failedLoadFromNewWindowKeepsWindowCancelled();
    void renewingWhileLoadingIsSafe();

private:
    void apply(const QString& event);
    void waitForLoad(const QString& url);
    void runInChannelPage(const QString& script);
};

void TestChannels::init()
{
    prepareSite();
    // Set after prepareSite(), which lays down the sample site, and before the window opens. The
    // sample album must still be answered with its own page: videoLinkInNewWindowPlaysOnFirstTab()
    // expects six episodes from it.
    SharedServer().setHandler([](const RecordedRequest& request) {
        return page("<h1>" + request.url.toUtf8() + "</h1><a id='next' href='next.html'>next</a>");
    });
    openWindow();
}

void TestChannels::cleanup()
{
    // Qt Test calls this after each row, a failed one included, so no window is carried over into
    // the next.
    closeWindow();
}

// "tab:N" selects tab N as a user does; "sub:TAG" presses that sub-category button.
void TestChannels::apply(const QString& event)
{
    // "sub:100" splits into "sub" and 100. The colon is required, as the second part is read
    // without a check, and any word other than "tab" is taken as a sub-category.
    const QStringList parts = event.split(QLatin1Char(':'));
    const int value = parts.at(1).toInt();
    if (parts.at(0) == QLatin1String("tab")) {
        // Selecting the tab that is already current emits no change signal, so such an event does
        // nothing.
        ui().channelTabs->setCurrentIndex(value);
    } else {
        // The button is triggered whichever tab is showing, and this does not select the
        // sub-category tab; a test that needs tab 7 in front has to select it as well. A tag that
        // no button carries presses nothing, without an error.
        for (QAction* button : ui().subCategoryBar->actions()) {
            if (button->property("Tag").toInt() == value)
                button->trigger();
        }
    }
}

void TestChannels::waitForLoad(const QString& url)
{
    // The pane is fetched anew at each try because a renewal may replace it meanwhile. Both
    // conditions are needed: the address alone can match while the page is still loading, and an
    // idle pane may still be on the page before. If the pane already rests at the address, this
    // returns at once.
    QTRY_VERIFY_WITH_TIMEOUT(window().channels().pane()->url().toString() == url && !window().channels().pane()->page()->isLoading(), 20000);
}

void TestChannels::runInChannelPage(const QString& script)
{
    // The script runs asynchronously in the page, so this returns before it has had any effect;
    // callers wait for the outcome, not for the call.
    window().channels().pane()->page()->runJavaScript(script);
}

void TestChannels::transitions_data()
{
    QTest::addColumn<QStringList>("events");
    // -1 stands for no tab: the browser exists but has no parent yet.
    QTest::addColumn<int>("tab");         // index of the tab holding the browser after the last event
    // 0 or 1, as the test only sees whether the pane was replaced.
    QTest::addColumn<int>("renewals");    // renewals made by the last event
    QTest::addColumn<QString>("lastAddress");
    QTest::addColumn<QStringList>("loads"); // channel pages requested, in order

    QTest::newRow("unplaced, channel tab selected") << ev({"tab:2"}) << 2 << 1 << kTv << QStringList{kTv};
    QTest::newRow("another channel tab") << ev({"tab:2", "tab:3"}) << 3 << 1 << kMovie << QStringList{kTv, kMovie};
    QTest::newRow("all: the main host's top list") << ev({"tab:6"}) << 6 << 1 << kTop << QStringList{kTop};
    // Passing through a tab that holds no channel keeps the browser where it was, so kTv is
    // requested once although tab 2 is selected twice.
    QTest::newRow("back to the same tab from the first") << ev({"tab:2", "tab:0", "tab:2"}) << 2 << 0 << kTv
                                                         << QStringList{kTv};
    QTest::newRow("back to the same tab from a preset tab") << ev({"tab:2", "tab:9", "tab:2"}) << 2 << 0 << kTv
                                                            << QStringList{kTv};
    QTest::newRow("first tab selected") << ev({"tab:2", "tab:0"}) << 2 << 0 << kTv << QStringList{kTv};
    QTest::newRow("sub-category tab selected") << ev({"tab:2", "tab:7"}) << 2 << 0 << kTv << QStringList{kTv};
    // Selecting tab 7 chooses no address by itself; the browser stays unplaced until a button is
    // pressed.
    QTest::newRow("sub-category tab before any button") << ev({"tab:7"}) << -1 << 0 << QString() << QStringList{};
    QTest::newRow("preset tab selected") << ev({"tab:11"}) << -1 << 0 << QString() << QStringList{};
    QTest::newRow("sub-category while unplaced") << ev({"sub:100"}) << 7 << 1 << kHot << QStringList{kHot};
    QTest::newRow("sub-category from a channel tab") << ev({"tab:2", "sub:100"}) << 7 << 1 << kHot
                                                     << QStringList{kTv, kHot};
    QTest::newRow("another sub-category") << ev({"sub:100", "sub:101"}) << 7 << 1 << kFinance
                                          << QStringList{kHot, kFinance};
    // The second press asks for the address already held, so the pane stays and the server sees a
    // single request.
    QTest::newRow("the same sub-category again") << ev({"sub:100", "sub:100"}) << 7 << 0 << kHot
                                                 << QStringList{kHot};
    QTest::newRow("channel tab after a sub-category") << ev({"sub:100", "tab:2"}) << 2 << 1 << kTv
                                                      << QStringList{kHot, kTv};
    // The last press renews because tab 2 had made kTv the last address; selecting tab 7 in
    // between changed nothing. Hence three loads, kHot, kTv and kHot, but only one renewal by the
    // last event.
    QTest::newRow("sub-category again after leaving") << ev({"sub:100", "tab:2", "tab:7", "sub:100"}) << 7 << 1
                                                      << kHot << QStringList{kHot, kTv, kHot};
}

void TestChannels::transitions()
{
    QFETCH(QStringList, events);
    QFETCH(int, tab);
    QFETCH(int, renewals);
    QFETCH(QString, lastAddress);
    QFETCH(QStringList, loads);

    // Runs all events but the last, whose effect is measured on its own below; with a single event
    // the loop body never runs.
    for (qsizetype i = 0; i + 1 < events.size(); ++i) {
        const BrowserPane* pane = window().channels().pane();
        apply(events.at(i));
        // Without this wait the next event could replace the pane before its request was sent, and
        // the expected list of loads would miss an entry.
        if (window().channels().pane() != pane) // a renewal: let its load reach the server first
            waitForLoad(window().channels().lastAddress());
    }
    const BrowserPane* before = window().channels().pane();
    apply(events.last());
    QVERIFY(window().channels().pane());
    QCOMPARE(window().channels().pane() != before ? 1 : 0, renewals);

    // While the browser is unplaced its parent must be null, and the navigation bar must still sit
    // in originalsTab.
    QWidget* expectedTab = tab < 0 ? nullptr : ui().channelTabs->widget(tab);
    QCOMPARE(window().channels().pane()->parentWidget(), expectedTab);
    QCOMPARE(ui().channelNavigationBar->parentWidget(), tab < 0 ? ui().originalsTab : expectedTab);
    QCOMPARE(window().channels().lastAddress(), lastAddress);
    // First waits for the expected requests to arrive. An empty list would match at once and prove
    // nothing, so that case is left to the comparison after the sentinel, which also catches a
    // request too many.
    if (!loads.isEmpty())
        QTRY_COMPARE(channelLoads(), loads);
    awaitSentinel();
    QCOMPARE(channelLoads(), loads);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestChannels::historySurvivesLeavingAndComingBack()
{
    apply(QStringLiteral("tab:2"));
    waitForLoad(kTv);
    // Moves on inside the same pane, which gives it a second history entry without a renewal.
    window().channels().pane()->navigate(kTv + QStringLiteral("next.html"));
    waitForLoad(kTv + QStringLiteral("next.html"));
    const BrowserPane* pane = window().channels().pane();
    // The pane's own signal, not the server's log, which a pane of an
    // earlier test may still reach.
    QSignalSpy loads(window().channels().pane(), &QWebEngineView::loadStarted);

    apply(QStringLiteral("tab:0"));
    apply(QStringLiteral("tab:2"));
    QCOMPARE(window().channels().pane(), pane);
    QCOMPARE(window().channels().pane()->url().toString(), kTv + QStringLiteral("next.html"));
    awaitSentinel();
    QVERIFY(loads.isEmpty()); // not reloaded

    // Going back and then forward shows that both entries outlived the trip to the first tab, not
    // just the page on display.
    ui().backAction->trigger();
    waitForLoad(kTv);
    ui().forwardAction->trigger();
    waitForLoad(kTv + QStringLiteral("next.html"));
}

void TestChannels::renewalStartsHistoryAfresh()
{
    apply(QStringLiteral("tab:2"));
    waitForLoad(kTv);
    window().channels().pane()->navigate(kTv + QStringLiteral("next.html"));
    waitForLoad(kTv + QStringLiteral("next.html"));
    // Each of these selections renews the browser, the second because kMovie has become the last
    // address. The pane that ends on kTv is therefore a new one, with next.html gone from its
    // history.
    apply(QStringLiteral("tab:3"));
    apply(QStringLiteral("tab:2"));
    waitForLoad(kTv);
    QVERIFY(!window().channels().pane()->history()->canGoBack());
}

void TestChannels::backAndForwardWithoutPagesDoNothing()
{
    apply(QStringLiteral("tab:2"));
    waitForLoad(kTv);
    // The history holds one page, so neither action has anywhere to go; the sentinel gives a wrong
    // load time to show.
    ui().backAction->trigger();
    ui().forwardAction->trigger();
    awaitSentinel();
    QCOMPARE(window().channels().pane()->url().toString(), kTv);

    // With no channel browser at all (its creation failed), nothing happens.
    delete window().channels().pane();
    ui().backAction->trigger();
    ui().forwardAction->trigger();
    // Selecting another channel tab would normally renew the browser. With none left it must
    // neither create one nor raise a message box.
    apply(QStringLiteral("tab:3"));
    QVERIFY(!window().channels().pane());
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestChannels::layoutOnChannelTab()
{
    apply(QStringLiteral("tab:2"));
    const int width = ui().tvSeriesTab->width();
    const int height = ui().tvSeriesTab->height();
    // Retried because the layout may settle only in the event loop. The bar takes the top 25
    // pixels and the pane the rest, starting at y = 25.
    QTRY_COMPARE(ui().channelNavigationBar->geometry(), QRect(0, 0, width, 25));
    QCOMPARE(window().channels().pane()->geometry(), QRect(0, 25, width, height - 25));

    m_form->resize(1000, 700);
    // The margin around the tab, 798 minus its first width, must stay the same when the window is
    // 1000 wide: a first width of 790 means a margin of 8 and an expected 992.
    QTRY_COMPARE(ui().tvSeriesTab->width(), 1000 - (798 - width));
    QTRY_COMPARE(window().channels().pane()->geometry(), QRect(0, 25, ui().tvSeriesTab->width(), ui().tvSeriesTab->height() - 25));
    QCOMPARE(ui().channelNavigationBar->geometry(), QRect(0, 0, ui().tvSeriesTab->width(), 25));
}

void TestChannels::layoutOnSubCategoryTab()
{
    apply(QStringLiteral("tab:7"));
    const int width = ui().subCategoryTab->width();
    const int height = ui().subCategoryTab->height();
    QTRY_COMPARE(ui().subCategoryBar->geometry(), QRect(0, 0, width, 21));
    QVERIFY(!ui().channelNavigationBar->isVisibleTo(ui().subCategoryTab) || ui().channelNavigationBar->parentWidget() != ui().subCategoryTab);

    apply(QStringLiteral("sub:100"));
    // With a browser on this tab the rows stack up: navigation bar from 0 to 25, button bar from
    // 25 to 46, and the pane below with the remaining height.
    QTRY_COMPARE(ui().channelNavigationBar->geometry(), QRect(0, 0, width, 25));
    QCOMPARE(ui().subCategoryBar->geometry(), QRect(0, 25, width, 21));
    QCOMPARE(window().channels().pane()->geometry(), QRect(0, 46, width, height - 46));

    apply(QStringLiteral("tab:2"));
    apply(QStringLiteral("tab:7"));
    // Once the browser has moved to tab 2, the button bar returns to the top. A pane may still be
    // a child of this tab, but none may be visible.
    QTRY_COMPARE(ui().subCategoryBar->geometry(), QRect(0, 0, width, 21));
    const auto panes = ui().subCategoryTab->findChildren<BrowserPane*>();
    QVERIFY(std::none_of(panes.begin(), panes.end(), [](const BrowserPane* p) { return p->isVisible(); }));
}

void TestChannels::videoLinkInNewWindowPlaysOnFirstTab_data()
{
    QTest::addColumn<QString>("script");
    // %1 is replaced by the album's address; a row with an empty script opens that address through
    // the session instead.
    QTest::newRow("window.open") << QStringLiteral("window.open('%1');");
    QTest::newRow("target _blank link")
        << QStringLiteral("var a = document.createElement('a'); a.href = '%1'; a.target = '_blank';"
                          "document.body.appendChild(a); a.click();");
    // Another launch of the program (or the browser extension) loads its
    // address the same way.
    QTest::newRow("handed over by another launch") << QString();
}

void TestChannels::videoLinkInNewWindowPlaysOnFirstTab()
{
    QFETCH(QString, script);
    apply(QStringLiteral("sub:100"));
    waitForLoad(kHot);
    const BrowserPane* pane = window().channels().pane();
    // Both spies are set up before the link is opened, so a quick load cannot be missed, and after
    // the channel page has loaded, so they count only what the link causes.
    QSignalSpy tabChanges(ui().channelTabs, &QTabWidget::currentChanged);
    QSignalSpy loaded(m_form, &MainWindow::loadEnded);

    if (script.isEmpty())
        window().session().open(kSampleAlbum);
    else
        runInChannelPage(script.arg(kSampleAlbum));
    QTRY_VERIFY(!loaded.isEmpty());
    QCOMPARE(listRowCount(), 6);
    QCOMPARE(ui().channelTabs->currentIndex(), 0);
    // The button press had left the first tab selected, so playing there needs no tab change.
    QCOMPARE(tabChanges.count(), 0);
    QCOMPARE(ui().addressBox->text(), kSampleAlbum);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 第1集 喆的旅程"));
    // The first episode's player page is requested on its own, perhaps after loadEnded, hence the
    // retry.
    QTRY_VERIFY(!SharedServer()
                     .requestsFor(QStringLiteral("http://www.videosite.example/programs/view/popplayer.action?"
                                                 "iid_code=AbC123xyz&playTimePos=0"))
                     .isEmpty());

    // The channel browser keeps its tab and its page.
    QCOMPARE(window().channels().pane(), pane);
    QCOMPARE(window().channels().pane()->url().toString(), kHot);
    QCOMPARE(window().channels().lastAddress(), kHot);
    apply(QStringLiteral("tab:7"));
    QCOMPARE(window().channels().pane(), pane);
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(VisibleWindowCount(), 1);
}

void TestChannels::otherAddressLoadsInChannelBrowser_data()
{
    QTest::addColumn<QString>("address");
    // The marker is matched by case, so the capital P makes this an ordinary address that stays in
    // the channel browser.
    QTest::newRow("marker in another case") << QStringLiteral("http://hot.videosite.example/Programs/view/x/");
    QTest::newRow("no marker") << QStringLiteral("http://hot.videosite.example/news/1.html");
}

void TestChannels::localAddressFromNewWindowIsRefused()
{
    apply(QStringLiteral("sub:100"));
    waitForLoad(kHot);
    // Created once kHot has loaded, so that load is not in the list.
    StartedLoads loads(window().channels().pane()->page());
    // The page's next request is handled after this one: once it has
    // loaded, the local address has had its answer.
    const QString next = kHot + QStringLiteral("after.html");
    runInChannelPage(QStringLiteral("window.open('file:///etc/passwd'); window.open('%1');").arg(next));
    waitForLoad(next);
    QCOMPARE(loads.addresses, QStringList{next});
    QCOMPARE(VisibleWindowCount(), 1);
    QVERIFY(m_boxes->boxes.isEmpty());
    ui().backAction->trigger();
    waitForLoad(kHot);

    // Navigating the pane itself to such an address is what is refused.
    loads.addresses.clear();
    bool cancel = false;
    // Called directly, so the address reaches the window whatever the page would have let through.
    // cancel starts false, so finding it true shows that the call set it.
    window().openRequestedWindow(window().channels().pane(), cancel, QStringLiteral("file:///etc/passwd"));
    QVERIFY(cancel);
    awaitSentinel();
    QCOMPARE(window().channels().pane()->url().toString(), kHot);
    QCOMPARE(loads.addresses, QStringList{});
}

void TestChannels::otherAddressLoadsInChannelBrowser()
{
    QFETCH(QString, address);
    apply(QStringLiteral("sub:100"));
    waitForLoad(kHot);
    // Selected explicitly because the button does not do it; otherwise the later check for tab 7
    // would fail.
    ui().channelTabs->setCurrentIndex(7);
    const BrowserPane* pane = window().channels().pane();

    runInChannelPage(QStringLiteral("window.open('%1');").arg(address));
    waitForLoad(address);
    // The same pane navigates in place, so Back can return to kHot. The last address stays kHot
    // too, as it follows the tabs and buttons, not the links.
    QCOMPARE(window().channels().pane(), pane);
    QCOMPARE(ui().channelTabs->currentIndex(), 7);
    QCOMPARE(window().channels().lastAddress(), kHot);
    QVERIFY(ui().addressBox->text().isEmpty());
    ui().backAction->trigger();
    waitForLoad(kHot);
}

void TestChannels::videoLinkOfWrongFormGetsFormatMessage()
{
    apply(QStringLiteral("tab:2"));
    waitForLoad(kTv);
    const QString address = QStringLiteral("http://www.videosite.example/programs/view/8CM7kuR4cG8/?fr=rec1");
    runInChannelPage(QStringLiteral("window.open('%1');").arg(address));
    QTRY_COMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(m_boxes->boxes.first().text.startsWith(QStringLiteral("请输入正确格式播放地址 例:\r\n")));
    // Tab 2 was selected before, so this shows that the window switched to the first tab even
    // though the address was refused. The address also stays in the box for the user to see.
    QCOMPARE(ui().channelTabs->currentIndex(), 0);
    QCOMPARE(ui().addressBox->text(), address);
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(window().channels().pane()->url().toString(), kTv);
}

void TestChannels::failedLoadFromNewWindowKeepsWindowCancelled()
{
    apply(QStringLiteral("tab:2"));
    waitForLoad(kTv);
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/hangup.html");
    CannedResponse hangUp;
    // Writes no bytes at all, so the album's load ends in an error and not in an empty page.
    hangUp.raw = [](int) {};
    SharedServer().setPage(address, hangUp);
    runInChannelPage(QStringLiteral("window.open('%1');").arg(address));
    QTRY_COMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Error);
    QCOMPARE(ui().channelTabs->currentIndex(), 0);
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(window().channels().pane()->url().toString(), kTv);
    QCOMPARE(VisibleWindowCount(), 1);
}

void TestChannels::renewingWhileLoadingIsSafe()
{
    CannedResponse slow;
    // Promises 100000 bytes, sends only the opening tag and holds the response for 1.5 seconds, so
    // kTv is still loading when the next event replaces its pane.
    slow.raw = [](int socket) {
        TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<html>");
        QThread::msleep(1500);
    };
    SharedServer().setPage(kTv, slow);
    // No waiting between events: each of the four differs from the last address and renews the
    // browser, twelve times in all.
    for (int round = 0; round < 3; ++round) {
        apply(QStringLiteral("tab:2"));
        apply(QStringLiteral("tab:3"));
        apply(QStringLiteral("sub:100"));
        apply(QStringLiteral("sub:101"));
    }
    awaitSentinel();
    QCOMPARE(window().channels().pane()->parentWidget(), ui().subCategoryTab);
    QCOMPARE(window().channels().lastAddress(), kFinance);
    // Buttons 100 and 101 both place a pane on this tab, so a single one left means that the
    // replaced panes were really deleted.
    QCOMPARE(ui().subCategoryTab->findChildren<BrowserPane*>().size(), 1);
}

KORVANI_WINDOW_TEST_MAIN(TestChannels)
#include "tst_channels.moc"
