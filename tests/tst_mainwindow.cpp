// The window as a user meets it: its controls, the room it gives them at
// any size, loading an address into the episode list and playing an episode.

#include "episodes/AddressRules.h"
#include "app/MainWindow.h"
#include "app/LoadIndicator.h"
#include "app/RefusalBar.h"
#include "handover/HandoverChannel.h"
#include "handover/RunningWindowServer.h"
#include "handover/WindowClaim.h"
#include "platform/WindowActivation.h"
#include "watch/AddressVerdict.h"
#include "watch/PlaybackSettings.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "platform/Shell.h"
#include "support/Fixtures.h"
#include "samples/HostilePages.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QMenu>
#include <QSignalSpy>
#include <QToolBar>
#include <QWebEngineHistory>
#include <QWebEngineSettings>

#include <algorithm>

using namespace korvani;
using namespace korvani::test;

namespace {

// The two addresses stand for two rules of playback: a listplay page plays each row by that row's
// own code, a programs/view page plays the code in its own address. The closing slash of the
// second matters, since the same address with a query after that slash is refused as ill-formed.
const QString kPlaylist = QStringLiteral("http://www.videosite.example/listplay/pxNEvm7DBls.html");
const QString kSingle = QStringLiteral("http://www.videosite.example/programs/view/8CM7kuR4cG8/");

// The code goes in unescaped, because tests compare the result with the requested address as a
// whole. "DeF456uvw" gives "...iid_code=DeF456uvw&playTimePos=0", and a single page's row code
// such as "GhI789rst/?" keeps its slash and question mark.
QString player(const QString& code)
{
    return QStringLiteral("http://www.videosite.example/programs/view/popplayer.action?iid_code=") + code +
           QStringLiteral("&playTimePos=0");
}

// Requests for any player page: favicons and the like do not count.
int playerRequests()
{
    // Held in a local so that begin() and end() below belong to one list, not to the results of
    // two calls.
    const auto requests = SharedServer().requests();
    // count_if() gives a wider signed type; the cast makes it the int that QCOMPARE needs beside a
    // literal 0.
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) {
        return r.url.contains(QStringLiteral("popplayer.action"));
    }));
}

// Requests made by the program's own fetches (the panes send no such header).
int programFetches()
{
    const auto requests = SharedServer().requests();
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) {
        // loadFillsListAndPlaysFirstRow() checks that a real load carries this very header. Were
        // the program to send another, the tests that expect 0 fetches would pass without proving
        // anything.
        return r.header("Content-Type") == "application/x-www-form-urlencoded";
    }));
}

// The body goes out byte for byte and the other fields keep their defaults, which is enough for
// ASCII markup.
CannedResponse htmlPage(const QByteArray& body)
{
    CannedResponse page;
    page.body = body;
    return page;
}

} // namespace

// Qt Test calls init() and cleanup() around each test slot, and around each data row where a slot
// has a partner named with _data. Tests therefore share no window, and the order of the slots
// carries no meaning.
class TestMainWindow : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    // The pages are set before the window opens, so whatever the window asks for is already there
    // to be served.
    void init();
    void cleanup();

    void controlsAndCaptions();
    void layoutGivesRoom_data();
    void layoutGivesRoom();
    void minimumSizeShowsEveryControl();
    void splitterKeptAcrossRestart();
    void playerPageCoversItsPaneFromTheFirstShow();
    void textsFitTheirPlaces();
    void enterInAddressBoxLoadsNothing();
    void emptyAddressIsAnsweredAfterEmptyingList();
    void illFormedAddressGetsFormatMessage_data();
    void illFormedAddressGetsFormatMessage();
    void loadFillsListAndPlaysFirstRow_data();
    void loadFillsListAndPlaysFirstRow();
    void hostilePageKeepsWindowResponsive();
    void oneRowPerEpisodeFromTheMenu();
    void emptyListSaysWhy_data();
    void emptyListSaysWhy();
    void pageWithoutMatchesChangesNothingElse();
    void failedFetchShowsErrorAndEmptyList();
    void doubleClickPlaysSelectedRow();
    void addressBoxDecidesAtEachPlayback();
    void doubleClickWithoutSelectionChangesNothing();
    void downloadMenuItem();
    void playerPaneOpensNoWindows();
    void exitMenuItemClosesWindow();
    void refusalFromOutsideHoldsNothing();

private:
    // The title of the first selected row, or an empty string when no row is selected.
    QString selectedTitle();
};

void TestMainWindow::init()
{
    prepareSite();
    // Both pages are made from the same three episodes but list them differently: the album page
    // yields six rows, a title row and a kw row for each episode, the single page only the three
    // title rows.
    SharedServer().setPage(kPlaylist, GbkPage(AlbumPage(SampleEpisodes())));
    SharedServer().setPage(kSingle, GbkPage(SinglePage(SampleEpisodes())));
    openWindow();
}

// Qt Test calls this after a failed check too, so a test that stops half way leaves no window
// beside the next one's; playerPaneOpensNoWindows() counts visible windows and relies on that.
void TestMainWindow::cleanup()
{
    closeWindow();
}

QString TestMainWindow::selectedTitle()
{
    const QList<int> selected = selectedListRows();
    return selected.isEmpty() ? QString() : listText(selected.first());
}

void TestMainWindow::controlsAndCaptions()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1"));
    QCOMPARE(m_form->version(), QStringLiteral("1.1"));
    QVERIFY(window().channels().pane());
    // The channel pane exists from the start but sits in no tab yet, and no channel address has
    // been visited.
    QCOMPARE(window().channels().pane()->parentWidget(), nullptr);
    QVERIFY(window().channels().lastAddress().isEmpty());

    // The order is part of the check. The last four captions are equal, so only their position
    // tells those tabs apart.
    const QStringList tabs = {QStringLiteral("视频播放器"), QStringLiteral("原创"), QStringLiteral("电视剧"),
                              QStringLiteral("电影"), QStringLiteral("综艺"), QStringLiteral("动漫"),
                              QStringLiteral("全部"), QStringLiteral("其他小类"), QStringLiteral("预置选项"),
                              QStringLiteral("预置选项"), QStringLiteral("预置选项"), QStringLiteral("预置选项")};
    // Compared before the loop, so that an additional tab fails the test and the loop cannot run
    // past the real tabs.
    QCOMPARE(ui().channelTabs->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(ui().channelTabs->tabText(i), tabs.at(i));
    QCOMPARE(ui().channelTabs->currentIndex(), 0);

    QCOMPARE(ui().episodeList->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("分集播放地址"));
    // Only column 0 is shown. The hidden ones hold data that other tests read through listText():
    // column 1 the code that playback uses, column 2 a number such as 1001.
    QCOMPARE(ui().episodeList->model()->columnCount(), 3);
    QCOMPARE(ui().episodeList->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QVERIFY(ui().episodeList->isColumnHidden(1) && ui().episodeList->isColumnHidden(2));
    QCOMPARE(ui().addressLabel->text(), QStringLiteral("自定义播放地址:"));
    QVERIFY(ui().addressBox->text().isEmpty());
    // A QLineEdit cuts text at 32767 characters unless told otherwise. This address has 40029, so
    // it comes back whole only if that limit was raised.
    const QString longAddress = QStringLiteral("http://www.videosite.example/") + QString(40000, QLatin1Char('a'));
    ui().addressBox->setText(longAddress); // no length limit
    QCOMPARE(ui().addressBox->text(), longAddress);
    ui().addressBox->clear();
    QCOMPARE(ui().playButton->text(), QStringLiteral("开始播放"));

    const QStringList subCategories = {QStringLiteral("热点"), QStringLiteral("财富"), QStringLiteral("汽车"),
                                       QStringLiteral("科技"), QStringLiteral("体育"), QStringLiteral("娱乐"),
                                       QStringLiteral("音乐"), QStringLiteral("游戏"), QStringLiteral("搞笑"),
                                       QStringLiteral("风尚"), QStringLiteral("美容"), QStringLiteral("女性"),
                                       QStringLiteral("乐活"), QStringLiteral("健康"), QStringLiteral("教育"),
                                       QStringLiteral("城市")};
    const auto buttons = ui().subCategoryBar->actions();
    QCOMPARE(buttons.size(), subCategories.size());
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons.at(i)->text(), subCategories.at(i));
        // The tag follows the position: 热点, the first, has 100 and 城市, the sixteenth, has 115. A
        // button inserted in the middle would shift the tags of those after it.
        QCOMPARE(buttons.at(i)->property("Tag").toInt(), 100 + i);
    }
    // Each bar is a child of its tab, so it shows and hides together with that tab.
    QCOMPARE(ui().subCategoryBar->parentWidget(), ui().subCategoryTab);
    QCOMPARE(ui().channelNavigationBar->parentWidget(), ui().originalsTab);
    QStringList bar2;
    for (QAction* action : ui().channelNavigationBar->actions())
        bar2 << action->text();
    QCOMPARE(bar2, (QStringList{QStringLiteral("返回上一个页面"), QStringLiteral("返回下一个网页"),
                                QStringLiteral("Trelvane原创作品 http://www.trelvane.example/")}));

    // Separators are written as "-", so the comparison covers the grouping of the menu as well as
    // the order of its items.
    QStringList menu;
    for (QAction* action : window().episodeMenu()->actions())
        menu << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(menu, (QStringList{QStringLiteral("迅雷下载"), QStringLiteral("标记为已看"), QStringLiteral("标记为未看"),
                                QStringLiteral("-"), QStringLiteral("自动播放下一集"), QStringLiteral("继续观看"),
                                QStringLiteral("隐藏已看剧集"), QStringLiteral("每集只列一行"),
                                QStringLiteral("跳到正在播放"),
                                QStringLiteral("追剧"), QStringLiteral("我的追剧"), QStringLiteral("新剧集通知"),
                                QStringLiteral("导出观看记录"), QStringLiteral("导入观看记录"),
                                QStringLiteral("清除观看记录"), QStringLiteral("-"),
                                QStringLiteral("连续自动播放三集后询问是否还在看"), QStringLiteral("播放速度"),
                                QStringLiteral("片头到此结束"), QStringLiteral("片尾从此开始"),
                                QStringLiteral("清除片头片尾"), QStringLiteral("-"), QStringLiteral("小窗播放"),
                                QStringLiteral("-"), QStringLiteral("退出程式")}));
    // On until turned off.
    QVERIFY(window().autoNextAction()->isCheckable() && window().autoNextAction()->isChecked());

    QCOMPARE(ui().advertPanel->height(), 77);
    QCOMPARE(ui().advertPanel->width(), m_form->width());
    QCOMPARE(ui().advertStrip->geometry(), ui().advertPanel->contentsRect());
    // These two sizes come back as rows of layoutGivesRoom_data(); a change to the design has to
    // be made in both places.
    QCOMPARE(m_form->size(), QSize(798, 503));
    QCOMPARE(m_form->minimumSize(), QSize(520, 340));
}

void TestMainWindow::layoutGivesRoom_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("design size") << QSize(798, 503);
    QTest::newRow("larger") << QSize(1600, 1000);
    QTest::newRow("minimum size") << QSize(520, 340);
    QTest::newRow("below the minimum, held at it") << QSize(300, 200);
}

void TestMainWindow::layoutGivesRoom()
{
    QFETCH(QSize, size);
    // expandedTo() takes the larger value in each direction: 300x200 becomes 520x340, while
    // 1600x1000 stays as it is.
    const QSize held = size.expandedTo(m_form->minimumSize());
    m_form->resize(size);
    // The new size may take effect only after events are processed, so the test waits for it
    // before measuring anything inside the window.
    QTRY_COMPARE(m_form->size(), held);
    // The list column keeps the design's width; the player's column takes the rest.
    QCOMPARE(ui().episodePanel->width(), 153);
    const QRect column = ui().playerColumn->geometry();
    // The list column covers x 0 to 152 and the splitter handle the next 3 px, so the player's
    // column begins at 156.
    QCOMPARE(column.left(), 156);
    // QRect::right() is the last pixel inside the rectangle, left + width - 1; hence the -1 here
    // and in the checks of bottom() below.
    QCOMPARE(column.right(), ui().playerTab->width() - 1);
    // The address row: label, box, button, the box stretching between them.
    const QRect box = ui().addressBox->geometry();
    QVERIFY(ui().addressLabel->geometry().right() < box.left());
    // The last pixel of the column is width - 1, so this leaves 2 px free to the right of the
    // button.
    QCOMPARE(ui().playButton->geometry().right(), column.width() - 3);
    // Three free pixels lie between box and button, because right() still belongs to the box.
    QCOMPARE(ui().playButton->geometry().left(), box.right() + 4);
    QCOMPARE(ui().playButton->size(), ui().playButton->sizeHint());
    QVERIFY(box.height() >= 21);
    // The player fills what is below it.
    const QRect frame = ui().playerFrame->geometry();
    // Box and button may differ in height, so the lower of the two edges ends the row. The frame
    // may then start directly below it or leave up to 2 px free.
    const int rowBottom = std::max(box.bottom(), ui().playButton->geometry().bottom());
    QVERIFY(frame.top() > rowBottom && frame.top() <= rowBottom + 3);
    QCOMPARE(frame.width(), column.width());
    QCOMPARE(frame.bottom(), column.height() - 1);
    // The pane fills the inside of the frame, so the frame's border stays visible around it.
    QCOMPARE(ui().playerPane->geometry(), ui().playerFrame->contentsRect());
    // The list, the filter field above it and the follow buttons below it
    // fill the list column.
    QCOMPARE(ui().episodeList->geometry(), QRect(0, 24, 153, std::max(0, ui().episodePanel->height() - 48)));
    // Measured from the size actually held, not the one asked for: the panel starts at y 426 in a
    // window 503 high and at 263 in one 340 high.
    QCOMPARE(ui().advertPanel->geometry(), QRect(0, held.height() - 77, held.width(), 77));
}

void TestMainWindow::minimumSizeShowsEveryControl()
{
    m_form->resize(m_form->minimumSize());
    QTRY_COMPARE(m_form->size(), m_form->minimumSize());
    // The hide button is looked up by its object name, which gives null if no such widget exists;
    // the first check in the loop turns that into a failure.
    const QList<QWidget*> controls = {ui().channelTabs->tabBar(), ui().addressLabel, ui().addressBox, ui().playButton,
                                      ui().episodeList, ui().playerPane, ui().advertStrip,
                                      window().finder().field(),
                                      m_form->findChild<QWidget*>(QStringLiteral("HideWatchedButton"))};
    for (QWidget* control : controls) {
        QVERIFY(control);
        const QString name = control->objectName();
        QVERIFY2(control->isVisible(), qPrintable(name));
        // geometry() is relative to a widget's own parent. Mapping to the window puts controls
        // from different depths into the same coordinates.
        const QRect inWindow(control->mapTo(m_form, QPoint(0, 0)), control->size());
        QVERIFY2(m_form->rect().contains(inWindow), qPrintable(name + QStringLiteral(" outside the window")));
        // A widget that has no minimum size hint reports -1 and passes; the check bites for those
        // that do state one.
        QVERIFY2(control->width() >= control->minimumSizeHint().width(), qPrintable(name + QStringLiteral(" squeezed")));
        // Nothing of the window lies over it: its corners and its middle are its own.
        for (const QPoint& at : {inWindow.topLeft() + QPoint(1, 1), inWindow.bottomRight() - QPoint(1, 1),
                                 inWindow.center()}) {
            // childAt() gives the innermost child at the point, which for the list can be its
            // viewport. A descendant therefore counts as the control itself, and anything else
            // means that it is covered.
            QWidget* top = m_form->childAt(at);
            QVERIFY2(top && (top == control || control->isAncestorOf(top)),
                     qPrintable(name + QStringLiteral(" covered by ") + (top ? top->objectName() : QStringLiteral("nothing"))));
        }
    }
    // The buttons' captions whole.
    QVERIFY(ui().playButton->width() >= ui().playButton->fontMetrics().horizontalAdvance(ui().playButton->text()));
    // Cannot be null here: the loop has looked up the same name, and a failed QVERIFY would have
    // left the test.
    auto* hide = m_form->findChild<QToolButton*>(QStringLiteral("HideWatchedButton"));
    QVERIFY(hide->width() >= hide->sizeHint().width());
    // Every tab reachable: shown, or behind the bar's scroll buttons.
    QVERIFY(ui().channelTabs->usesScrollButtons());
}

void TestMainWindow::splitterKeptAcrossRestart()
{
    QSplitter* splitter = ui().episodeSplitter;
    // value(0) gives 0 for an empty list, so a splitter without parts fails the comparison instead
    // of reading out of range.
    QCOMPARE(splitter->sizes().value(0), 153);
    // Dragged by its handle, as a user does.
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grab = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    // The handle follows a move only while the left button is held, so the event names it among
    // the pressed buttons and has no button of its own. Moving by 147 px takes the column from 153
    // to 300.
    QMouseEvent drag(QEvent::MouseMove, QPointF(grab + QPoint(147, 0)), handle->mapToGlobal(QPointF(grab + QPoint(147, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    // Sent directly, so the handle has handled the move before the release below arrives.
    QApplication::sendEvent(handle, &drag);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(147, 0));
    const int dragged = splitter->sizes().value(0);
    // The tolerance allows for small rounding in the drag. After the restart the width is compared
    // with the one really reached, without tolerance.
    QVERIFY2(qAbs(dragged - 300) <= 2, qPrintable(QString::number(dragged)));
    // The pointers taken above belong to this window, so the checks after the restart go through
    // ui() again. The new window is given no width; it can only know it from what the first one
    // stored.
    closeWindow();
    m_boxes = std::make_unique<BoxRecorder>();
    openWindow();
    QCOMPARE(ui().episodeSplitter->sizes().value(0), dragged);
    QCOMPARE(ui().episodePanel->width(), dragged);
    // Wider titles then show whole.
    QVERIFY(ui().episodeList->columnWidth(0) > 250);
}

void TestMainWindow::playerPageCoversItsPaneFromTheFirstShow()
{
    // The web view draws through a child of its own: it must be the pane's
    // size at once, not after a later resize.
    QWidget* drawn = ui().playerPane->focusProxy();
    // The focus proxy of a QWebEngineView is the child widget that draws the page.
    QVERIFY(drawn);
    // Only visibility is waited for. The size below is compared once, without retrying, because a
    // retry would hide a size that is put right late.
    QTRY_VERIFY(drawn->isVisible());
    QCOMPARE(drawn->geometry(), ui().playerPane->rect());
    QCOMPARE(ui().playerPane->geometry(), ui().playerFrame->contentsRect());
}

void TestMainWindow::textsFitTheirPlaces()
{
    m_form->resize(m_form->minimumSize());
    QTRY_COMPARE(m_form->size(), m_form->minimumSize());

    // The loading strip: its whole text, then its bar.
    auto* strip = m_form->findChild<LoadIndicator*>(QStringLiteral("LoadIndicator"));
    QVERIFY(strip);
    // The test drives the strip itself, without a load, so that it can choose the figures shown.
    strip->begin();
    // 636518 of 1468006 bytes is 43.36 percent, shown as 43, cut to a whole number.
    strip->setProgress(636'518, 1'468'006);
    auto* text = strip->findChild<QLabel*>();
    auto* bar = strip->findChild<QProgressBar*>();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->maximum() > 0, true);
    // A longer text gets its room only when the layout runs again, so the width is polled.
    QTRY_VERIFY(text->width() >= text->fontMetrics().horizontalAdvance(text->text()));
    QVERIFY(text->text().endsWith(QStringLiteral("（43%）")));
    auto* cancel = strip->findChild<QToolButton*>();
    // Text, bar and cancel button must stand in this order without touching, even at the smallest
    // width of the window.
    QVERIFY(text->geometry().right() < bar->geometry().left());
    QVERIFY(bar->geometry().right() < cancel->geometry().left());
    QVERIFY(strip->rect().contains(cancel->geometry()));
    // Without a length: a bar that runs, the text whole.
    strip->setProgress(5'000'000, -1);
    // A progress bar whose minimum and maximum are both 0 shows a running animation instead of a
    // share; -1 above stands for an unknown length.
    QCOMPARE(bar->maximum(), 0);
    QTRY_VERIFY(text->width() >= text->fontMetrics().horizontalAdvance(text->text()));
    strip->end();

    // The refusal bar: above the list and the player, every line of its
    // text, the longest it says (the format and its three examples).
    RefusalBar* refusal = window().refusalBar();
    refusal->showRefusal(kAddressFormatMessage);
    QTRY_VERIFY(refusal->isVisible());
    QCOMPARE(refusal->width(), ui().playerTab->width());
    QTRY_VERIFY(refusal->geometry().bottom() < ui().episodeSplitter->geometry().top());
    auto* reason = refusal->findChild<QLabel*>();
    // Measures the text wrapped at the width the label really has. The height of 100000 is only an
    // upper bound far beyond any text, so the result is the height that the lines need.
    const QRect needed = reason->fontMetrics().boundingRect(QRect(0, 0, reason->width(), 100'000),
                                                            Qt::TextWordWrap, reason->text());
    QVERIFY2(needed.height() <= reason->height(),
             qPrintable(QStringLiteral("%1 px of text in %2 px").arg(needed.height()).arg(reason->height())));
    // Word wrap cannot break within a word, so a long address could still stick out at the side
    // although the height fits.
    QVERIFY(needed.width() <= reason->width());
    // Three line breaks make four lines, one for the format and one for each example.
    QCOMPARE(reason->text().count(QLatin1Char('\n')), 3);
}

void TestMainWindow::enterInAddressBoxLoadsNothing()
{
    ui().addressBox->setText(kSampleAlbum);
    ui().addressBox->setFocus();
    // Key_Return is the main key and Key_Enter the one on the number pad; a handler may treat them
    // differently, so both are pressed.
    QTest::keyClick(ui().addressBox, Qt::Key_Return);
    QTest::keyClick(ui().addressBox, Qt::Key_Enter);
    // A load started by mistake would reach the server only after a while. Checking at once would
    // pass even then.
    awaitSentinel();
    QCOMPARE(listRowCount(), 0);
    QVERIFY(SharedServer().requestsFor(kSampleAlbum).isEmpty());
}

void TestMainWindow::emptyAddressIsAnsweredAfterEmptyingList()
{
    // The list is filled first, so that the empty list found below is the work of the second load.
    load(kSampleAlbum);
    QVERIFY(listRowCount() > 0);
    // From here programFetches() counts only what the load of the empty address causes.
    SharedServer().clearRequests();
    const QString caption = m_form->windowTitle();

    load(QString());
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Message);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("请输入播放器地址"));
    QCOMPARE(programFetches(), 0);
    // The caption goes on naming the episode that played before: a refused load does not touch it.
    QCOMPARE(m_form->windowTitle(), caption);
}

void TestMainWindow::illFormedAddressGetsFormatMessage_data()
{
    // Each row is a near miss of an accepted address: the ending is compared with its case,
    // nothing may follow the last slash, and a blank at the end is not trimmed away.
    QTest::addColumn<QString>("address");
    QTest::newRow("upper-case HTML") << "http://www.videosite.example/albumplay/FgpMiUUsazU.HTML";
    QTest::newRow("query after the last slash") << "http://www.videosite.example/programs/view/8CM7kuR4cG8/?fr=rec1";
    QTest::newRow("trailing blank") << "http://www.videosite.example/albumplay/FgpMiUUsazU.html ";
}

void TestMainWindow::illFormedAddressGetsFormatMessage()
{
    QFETCH(QString, address);
    // The rows of a good load are there first, so the test also shows that a refusal empties the
    // list.
    load(kSampleAlbum);
    SharedServer().clearRequests();
    load(address);
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(m_boxes->boxes.size(), 1);
    // Written out instead of compared with kAddressFormatMessage, so that a change to that
    // constant is noticed here.
    QCOMPARE(m_boxes->boxes.first().text,
             QStringLiteral("请输入正确格式播放地址 例:\r\n"
                            "剧集地址:http://www.videosite.example/albumplay/FgpMiUUsazU.html\r\n"
                            "单页地址:http://www.videosite.example/programs/view/8CM7kuR4cG8/\r\n"
                            "Korvani单地址:http://www.videosite.example/listplay/pxNEvm7DBls.html"));
    // The refusal comes before any request: the address is judged by its form alone.
    QCOMPARE(programFetches(), 0);
}

void TestMainWindow::loadFillsListAndPlaysFirstRow_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("playedCode");

    const QStringList titles = {QStringLiteral("第1集 喆的旅程"), QStringLiteral("第2集 镕与昇"), QStringLiteral("第3集 大结局")};
    const QStringList kws = {QStringLiteral("旅程一"), QStringLiteral("旅程二"), QStringLiteral("旅程三")};
    const QStringList codes = {QStringLiteral("AbC123xyz"), QStringLiteral("DeF456uvw"), QStringLiteral("GhI789rst")};
    // The + binds tighter than <<, so this gives six titles and six codes. Rows i and i + 3 are
    // the same episode: row 1 (第2集 镕与昇) and row 4 (旅程二) both hold DeF456uvw. Other tests rely on
    // this when they use row 4.
    QTest::newRow("album: title rows, then kw rows") << kSampleAlbum << titles + kws << codes + codes << codes.first();
    QTest::newRow("playlist") << kPlaylist << titles + kws << codes + codes << codes.first();
    // Codes read from a single page keep the "/?" that follows them there, as in "AbC123xyz/?".
    QStringList linkCodes;
    for (const QString& code : codes)
        linkCodes << code + QStringLiteral("/?");
    // The expected code is in none of the rows. The first row is selected and named in the
    // caption, but what plays is the code taken from the address.
    QTest::newRow("single page: code from the address") << kSingle << titles << linkCodes << QStringLiteral("8CM7kuR4cG8");
}

void TestMainWindow::loadFillsListAndPlaysFirstRow()
{
    QFETCH(QString, address);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, codes);
    QFETCH(QString, playedCode);

    // load() comes back once the load has ended, so the rows are compared directly. Only the
    // player's request, made by the web view in its own time, is waited for further down.
    load(address);
    QStringList gotCodes;
    for (int i = 0; i < listRowCount(); ++i)
        gotCodes << listText(i, 1);
    QCOMPARE(listTitles(), titles);
    QCOMPARE(gotCodes, codes);
    QCOMPARE(listText(0, 2), QStringLiteral("1001"));
    QCOMPARE(selectedTitle(), titles.first());
    QCOMPARE(ui().episodeList->currentIndex().row(), 0);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ") + titles.first());
    QTRY_VERIFY(!SharedServer().requestsFor(player(playedCode)).isEmpty());
    QVERIFY(m_boxes->boxes.isEmpty());
    const auto fetched = SharedServer().requestsFor(address);
    // One request in all: the program reads the page once, and the player pane never opens it.
    QCOMPARE(fetched.size(), 1);
    QCOMPARE(fetched.first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestMainWindow::hostilePageKeepsWindowResponsive()
{
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/hostile.html");
    SharedServer().setPage(address, GbkPage(QString::fromLatin1(NumberedHostileTitlePage())));
    // The clock covers the whole load, fetch and search of the page. A search whose time explodes
    // on these titles would go past the second.
    QElapsedTimer timer;
    timer.start();
    load(address);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    QCOMPARE(listRowCount(), 0);
}

void TestMainWindow::pageWithoutMatchesChangesNothingElse()
{
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/gone.html");
    // An answer with status 404 is still an answer: its body is searched like any other page and
    // no error box appears. Only a fetch that brings nothing back, as in
    // failedFetchShowsErrorAndEmptyList(), counts as failed.
    CannedResponse missing = GbkPage(QStringLiteral("<html>404 未找到</html>"));
    missing.status = 404;
    SharedServer().setPage(address, missing);
    load(address);
    QCOMPARE(listRowCount(), 0);
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1"));
}

void TestMainWindow::oneRowPerEpisodeFromTheMenu()
{
    load(kSampleAlbum);
    QCOMPARE(listRowCount(), 6);
    // The second episode plays from its kw row.
    selectListRow(4);
    // Playing from row 4 matters, because that row disappears once only one row per episode is
    // shown.
    window().playSelectedRow();
    QAction* oneRow = m_form->findChild<QAction*>(QStringLiteral("OneRowPerEpisode"));
    QVERIFY(oneRow && oneRow->isCheckable() && !oneRow->isChecked());
    oneRow->trigger();
    QCOMPARE(listTitles(), (QStringList{QStringLiteral("第1集 喆的旅程"), QStringLiteral("第2集 镕与昇"),
                                        QStringLiteral("第3集 大结局")}));
    // A newly made PlaybackSettings reads the stored value, so this checks what was saved and not
    // the state of the menu item.
    QVERIFY(PlaybackSettings().oneRowPerEpisode()); // remembered
    // The playing episode stays selected, by its shown row.
    QCOMPARE(selectedListRows(), QList<int>{1});
    // Two ways of counting meet here. playingRow() counts in the full list and stays 4, while the
    // selection counts the rows shown, where the same episode is row 1.
    QCOMPARE(window().session().playingRow(), std::optional<int>(4));
    // The jump to the playing episode has to translate row 4 into shown row 1, and it must not
    // bring the hidden rows back.
    QTest::keyClick(ui().episodeList, Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(selectedListRows(), QList<int>{1});
    QCOMPARE(listRowCount(), 3);
    oneRow->trigger();
    QCOMPARE(listRowCount(), 6);
    QVERIFY(!PlaybackSettings().oneRowPerEpisode());
}

void TestMainWindow::emptyListSaysWhy_data()
{
    // Both rows serve the same page without episodes, so the second line of the text can come only
    // from the status.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("an album page without rows") << 200 << QStringLiteral("此页没有找到剧集");
    QTest::newRow("the server's 404") << 404 << QStringLiteral("此页没有找到剧集\n服务器返回 404");
}

void TestMainWindow::emptyListSaysWhy()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    EpisodeListView* list = ui().episodeList;
    // Taken before any load, as the picture of a list that says nothing.
    const QImage blank = list->viewport()->grab().toImage();
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/EmptyAlbum.html");
    CannedResponse page = GbkPage(AlbumPage({}));
    page.status = status;
    SharedServer().setPage(address, page);
    load(address);
    QCOMPARE(listRowCount(), 0);
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(list->emptyText(), text);
    // The text is painted, not held in a widget, so a screen reader can learn it only from this
    // description.
    QCOMPARE(list->accessibleDescription(), text);
    // Drawn in the list's empty area.
    QVERIFY(list->viewport()->grab().toImage() != blank);
    // A list of rows says nothing.
    load(kSampleAlbum);
    // The text must go once there are rows, or it would stay behind them.
    QCOMPARE(list->emptyText(), QString());
}

void TestMainWindow::failedFetchShowsErrorAndEmptyList()
{
    // Rows from an earlier load are present, so the empty list below shows that the failed load
    // removed them.
    load(kSampleAlbum);
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/hangup.html");
    CannedResponse hangUp;
    hangUp.raw = [](int) {}; // the connection is closed without an answer
    SharedServer().setPage(address, hangUp);
    load(address);
    QCOMPARE(listRowCount(), 0);
    QCOMPARE(m_boxes->boxes.size(), 1);
    // An error, unlike the plain message with which a wrong address is answered.
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Error);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("Korvani"));
    QCOMPARE(m_boxes->boxes.first().text,
             QStringLiteral("无法打开 http://www.videosite.example/albumplay/hangup.html：\n服务器没有返回任何内容."));
    // The window goes on working.
    load(kSampleAlbum);
    QCOMPARE(listRowCount(), 6);
}

void TestMainWindow::doubleClickPlaysSelectedRow()
{
    load(kSampleAlbum);
    // The rectangle is in coordinates of the viewport, the widget in which an item view receives
    // the mouse; the clicks below go there for that reason.
    const QRect place = listRowRect(4);
    QTest::mouseClick(ui().episodeList->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(ui().episodeList->viewport(), Qt::LeftButton, {}, place.center());
    // Row 4 is the kw row of the second episode: the caption shows its kw title, while the code
    // requested is the one it shares with row 1.
    QCOMPARE(selectedTitle(), QStringLiteral("旅程二"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 旅程二"));
    QTRY_VERIFY(!SharedServer().requestsFor(player(QStringLiteral("DeF456uvw"))).isEmpty());
}

void TestMainWindow::addressBoxDecidesAtEachPlayback()
{
    load(kSingle);
    const QString ownCode = player(QStringLiteral("8CM7kuR4cG8"));
    const QString rowCode = player(QStringLiteral("GhI789rst/?"));
    // The playback started by the load must have reached the server before the requests are
    // cleared, or its late request would be taken for that of the next playback.
    QTRY_VERIFY(!SharedServer().requestsFor(ownCode).isEmpty());
    awaitSentinel();
    SharedServer().clearRequests();
    // Row 2 is added before row 0 is taken away, so there is never a moment without a selection.
    // select() leaves the current index alone, so the test also shows that the selected row
    // counts, not the current one.
    ui().episodeList->selectionModel()->select(listIndex(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ui().episodeList->selectionModel()->select(listIndex(0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);

    // A single-page address: its own code, whichever row is selected.
    window().playSelectedRow();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 第3集 大结局"));
    QTRY_VERIFY(!SharedServer().requestsFor(ownCode).isEmpty());
    // The caption names the third row, yet its code is not requested: the row gives the title, the
    // address in the box gives the code.
    awaitSentinel();
    QVERIFY(SharedServer().requestsFor(rowCode).isEmpty());

    // Edited to a series address: the row's own code.
    SharedServer().clearRequests();
    // Nothing is loaded again. The rows still come from the single page, which is why the code
    // expected has the "/?" ending.
    ui().addressBox->setText(kSampleAlbum);
    window().playSelectedRow();
    QTRY_VERIFY(!SharedServer().requestsFor(rowCode).isEmpty());

    // Emptied: the plain caption and nothing loaded.
    SharedServer().clearRequests();
    ui().addressBox->clear();
    window().playSelectedRow();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1"));
    awaitSentinel();
    QCOMPARE(playerRequests(), 0);
}

void TestMainWindow::doubleClickWithoutSelectionChangesNothing()
{
    load(kSampleAlbum);
    // Waits for the request of the first row, so that it cannot arrive after the clearing and
    // spoil the count of 0.
    QTRY_VERIFY(playerRequests() > 0);
    ui().episodeList->clearSelection();
    SharedServer().clearRequests();
    const QString caption = m_form->windowTitle();
    // A point 5 px above the lower edge of the viewport, below the last of the six rows, so the
    // double click meets no row.
    QTest::mouseDClick(ui().episodeList->viewport(), Qt::LeftButton, {},
                       QPoint(10, ui().episodeList->viewport()->height() - 5));
    QCOMPARE(m_form->windowTitle(), caption);
    QCOMPARE(selectedListRows().size(), 0);
    awaitSentinel();
    QCOMPARE(playerRequests(), 0);
}

void TestMainWindow::downloadMenuItem()
{
    // With an empty list the item stays silent; once a load has selected the first row, it answers
    // with a message.
    ui().downloadAction->trigger();
    QVERIFY(m_boxes->boxes.isEmpty());
    load(kSampleAlbum);
    ui().downloadAction->trigger();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("功能头疼中"));
    QCOMPARE(m_boxes->boxes.first().kind, BoxKind::Message);
}

void TestMainWindow::playerPaneOpensNoWindows()
{
    QList<QUrl> opened;
    // Addresses meant for an outside browser land in the list instead. The guard is declared after
    // the list it writes to and so is destroyed before it.
    BrowserOpenerGuard opener([&](const QUrl& url) { opened.append(url); });
    const QString popupPage = QStringLiteral("http://www.videosite.example/popup-test.html");
    // The page tries two ways to open a window, by script and by clicking a link with the target
    // _blank; each has its own address, so the checks can tell which got through.
    SharedServer().setPage(popupPage, htmlPage("<html><body><a id='x' target='_blank' "
                                               "href='http://www.videosite.example/ad.html'>x</a><script>"
                                               "window.open('http://www.videosite.example/popup.html');"
                                               "document.getElementById('x').click();</script></body></html>"));
    // With this setting off, the web engine itself would stop window.open(). Turned on, the
    // attempt gets as far as the pane's own handling, which is what the test is about.
    ui().playerPane->page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // Connected before navigate(), so that no finished load is missed.
    QSignalSpy loaded(ui().playerPane, &QWebEngineView::loadFinished);
    ui().playerPane->navigate(popupPage);
    // This page itself has finished, not an earlier load it cut short.
    QTRY_VERIFY(ui().playerPane->url() == QUrl(popupPage) && !loaded.isEmpty() && loaded.last().first().toBool());
    awaitSentinel();
    QVERIFY(opened.isEmpty());
    QVERIFY(SharedServer().requestsFor(QStringLiteral("http://www.videosite.example/popup.html")).isEmpty());
    QVERIFY(SharedServer().requestsFor(QStringLiteral("http://www.videosite.example/ad.html")).isEmpty());
    QCOMPARE(VisibleWindowCount(), 1);
}

void TestMainWindow::exitMenuItemClosesWindow()
{
    ui().quitAction->trigger();
    // trigger() returns only after the handler has run, so the window is already hidden here
    // without waiting.
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestMainWindow::refusalFromOutsideHoldsNothing()
{
    // The window's hand-over socket, wired as the program wires it.
    const OwnRuntimeFolder runtime;
    // The lock passes to the new window below and is empty afterwards. The runtime folder is
    // declared before it and lasts until the test ends.
    std::unique_ptr<QLockFile> lock = runtime.claimWindow();
    QVERIFY(lock);
    // The window from init() was opened without this claim, so it makes room for one that holds
    // it.
    closeWindow();
    showWindow({}, std::move(lock));
    m_boxes->runsEventLoop = true;

    // A refused link: its reason in the bar over the list, an alert to
    // assistive technology, named, the reason its description.
    const QString bad = QStringLiteral("file:///tmp/x.html");
    // The expected text comes from the function that judges handed-over addresses, so the test
    // holds whatever the wording is.
    const QString reason = handOverRefusal(bad);
    QVERIFY(!reason.isEmpty());
    // Announced before the launch that causes it. The test fails if the warning never comes, so
    // this also checks that the refusal is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("hand-over refused")));
    // The reason goes two ways: back to the second launch as its answer and into the bar of the
    // running window. An empty message means that the address was accepted, as with the good one
    // below.
    QCOMPARE(launchBeside({QStringLiteral("korvani:") + bad}).handedOver->message, reason);
    RefusalBar* bar = window().refusalBar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->reason(), reason);
    QCOMPARE(bar->parentWidget(), ui().playerTab);
    // The bar lies at the top of the player tab, above the list and the player.
    QCOMPARE(bar->y(), 0);
    QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(announced->role(), QAccessible::AlertMessage);
    QCOMPARE(announced->text(QAccessible::Name), RefusalBar::kAccessibleName);
    QCOMPARE(announced->text(QAccessible::Description), reason);
    QVERIFY(!QApplication::activeModalWidget());

    // A good one after it plays within a second: nothing waits for the bar.
    QVERIFY(launchBeside({kSampleAlbum}).handedOver->message.isEmpty());
    // Started after the hand-over has returned, so it measures only the time until the pane has
    // the new address. The limit itself is the 1000 ms of the waiting check; the clock is for the
    // log.
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(ui().playerPane->url(), QUrl(player(SampleEpisodes().first().code)), 1000);
    qInfo("played %lld ms after it was handed over", static_cast<long long>(clock.elapsed()));
    QVERIFY(m_boxes->boxes.isEmpty());
    // The accepted address does not wipe out the earlier reason, which stays until the user closes
    // the bar.
    QVERIFY(bar->isVisible());

    // Closed by its button, the bar goes.
    bar->findChild<QToolButton*>()->click();
    QVERIFY(!bar->isVisible());
    QVERIFY(m_boxes->boxes.isEmpty());
}

// The include after it brings in the generated meta-object code, needed here because a class with
// Q_OBJECT is defined in a .cpp file.
KORVANI_WINDOW_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
