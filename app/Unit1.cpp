#include "app/Unit1.h"

#include "ui_Unit1.h"

#include "app/AppLog.h"
#include "app/FullScreenVideo.h"
#include "app/KeyboardShortcuts.h"
#include "app/pages/AdvertPage.h"
#include "app/pages/PlayerPage.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "episodes/AddressRules.h"
#include "episodes/PlayerAddress.h"
#include "episodes/ScanLog.h"
#include "handover/AddressArgument.h"
#include "handover/WebAddress.h"
#include "platform/CommandLine.h"
#include "platform/EdgeLayout.h"
#include "platform/ExceptionHandler.h"
#include "platform/MessageBoxes.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/Shell.h"
#include "app/LoadIndicator.h"
#include "common/SystemError.h"
#include "web/FetchJob.h"
#include "web/WebLog.h"
#include "web/WebPas.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

#include <limits>

namespace korvani {
namespace {

const QString kPlainCaption = QStringLiteral("Korvani无广告简易播放器Ver1.1");
const QString kPlayingPrefix = kPlainCaption + QStringLiteral("  正在播放: ");

const QString kEmptyAddressMessage = QStringLiteral("请输入播放器地址");
const QString kAddressFormatMessage =
    QStringLiteral("请输入正确格式播放地址 例:\r\n剧集地址:http://") + kMainHost +
    QStringLiteral("/albumplay/FgpMiUUsazU.html\r\n单页地址:http://") + kMainHost +
    QStringLiteral("/programs/view/8CM7kuR4cG8/\r\nKorvani单地址:http://") + kMainHost +
    QStringLiteral("/listplay/pxNEvm7DBls.html");
const QString kNotAvailableMessage = QStringLiteral("功能头疼中");

// The update-information page: the published version and the update
// address, each between its marker and the end marker.
const QString kVersionMarker = QStringLiteral("Korvani无广告播放器###");
const QString kUpdateAddressMarker = QStringLiteral("Korvani无广告更新地址###");
const QString kEndMarker = QStringLiteral("###");
const QString kUpdatePromptText = QStringLiteral("已经有新版本是否更新?");
const QString kUpdatePromptTitle = QStringLiteral("更新提示");

const QString kContextMenuKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\MenuExt\\使用无广告Korvani播放器");
const QString kContextMenuPageName = QStringLiteral("korvani.html");

// A bare top-level QWidget reaches assistive technology as a filler; the
// window is announced as a window, named by its caption.
QAccessibleInterface* windowAccessibility(const QString&, QObject* object)
{
    if (auto* form = qobject_cast<TForm1*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), m_channels(this), m_ui(std::make_unique<Ui::TForm1>())
{
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(windowAccessibility);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    loadResources();
    m_ui->setupUi(this);
    m_ui->WebBrowser1->UsePage(new PlayerPage(m_ui->WebBrowser1));
    m_ui->WebBrowser2->UsePage(new AdvertPage(m_ui->WebBrowser2));
    m_channels.attach(m_ui->ToolBar2, m_ui->TabSheet8, [this](const QString& address) { playVideoLink(address); });
    EdgeLayout::applyAlignments(this);

    QTreeWidget* list = m_ui->ListView1;
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, 130);
    list->setColumnHidden(1, true);
    list->setColumnHidden(2, true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    // The selected row stays highlighted when the list loses the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    list->setPalette(palette);

    m_ui->Edit1->setMaxLength(std::numeric_limits<int>::max());

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(m_ui->N1);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    PopupMenu1->addAction(m_ui->N3);

    m_load = new FetchJob(this);
    m_updateCheck = new FetchJob(this);
    m_indicator = new LoadIndicator(m_ui->ListView1);
    // A timer, not a queued call: the event loop delivers posted events
    // before timers, so a queued call would run straight after the listing,
    // ahead of every timer that fell due meanwhile; a timer waits its turn.
    m_playFirstRow = new QTimer(this);
    m_playFirstRow->setSingleShot(true);
    m_playFirstRow->setInterval(0);

    connectHandlers();
    installKeyboardShortcuts(*this);
    new FullScreenVideo(m_ui->WebBrowser1);
    guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    // Every connection runs its handler through guarded(): no failure leaves
    // a handler towards Qt's event loop.
    auto on = [this](auto handler) { return [this, handler] { guarded([this, handler] { (this->*handler)(this); }); }; };

    connect(m_ui->Button1, &QPushButton::clicked, this, on(&TForm1::Button1Click));
    connect(m_ui->N1, &QAction::triggered, this, on(&TForm1::N1Click));
    connect(m_ui->N3, &QAction::triggered, this, on(&TForm1::N3Click));
    connect(m_ui->ToolButton17, &QAction::triggered, this, on(&TForm1::ToolButton17Click));
    connect(m_ui->ToolButton18, &QAction::triggered, this, on(&TForm1::ToolButton18Click));
    connect(m_ui->ToolButton21, &QAction::triggered, this, on(&TForm1::ToolButton21Click));
    connect(m_ui->PageControl1, &QTabWidget::currentChanged, this, on(&TForm1::PageControl1Change));
    for (QAction* button : m_ui->ToolBar1->actions()) {
        connect(button, &QAction::triggered, this,
                [this, button] { guarded([this, button] { ToolButton1Click(button); }); });
    }
    connect(m_ui->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(m_ui->ListView1->viewport()->mapToGlobal(at));
    });
    m_ui->ListView1->viewport()->installEventFilter(this);

    connect(m_load, &FetchJob::progress, m_indicator, &LoadIndicator::setProgress);
    connect(m_load, &FetchJob::succeeded, this, [this](const QString&, const QVariant& rows) {
        guarded([&] { showLoadedRows(rows.value<EpisodeRows>()); });
        if (!m_playFirstRow->isActive())
            finishLoad(LoadOutcome::Done);
    });
    connect(m_load, &FetchJob::failed, this, [this](const QString& message) {
        endLoadDisplay();
        handleException(SystemError(message));
        finishLoad(LoadOutcome::Failed);
    });
    connect(m_playFirstRow, &QTimer::timeout, this, &TForm1::playFirstLoadedRow);
    connect(m_indicator, &LoadIndicator::cancelRequested, this, &TForm1::cancelLoad);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("CancelLoadShortcut"));
    connect(escape, &QShortcut::activated, this, &TForm1::cancelLoad);

    connect(m_updateCheck, &FetchJob::succeeded, this, [this](const QString& page) {
        runShowStep([&] {
            checkForUpdate(page);
            showStepsFromStartPage();
        });
    });
    connect(m_updateCheck, &FetchJob::failed, this, [this](const QString& message) {
        handleException(SystemError(message));
        endShowTasks();
    });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The list's double-click counts anywhere in it, on a row or not.
    if (watched == m_ui->ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        guarded([this] { ListView1DblClick(m_ui->ListView1); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    guarded([this] { FormResize(this); });
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The window manager's frame is known only once the window is mapped, and
    // it arrives with a move, not a resize: the rule counts the frame in.
    guarded([this] { FormResize(this); });
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    // Centred once, never again; the show-time tasks then run while the
    // window is on the screen.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    m_showTasksRunning = true;
    runShowStep([this] { FormShow(this); });
}

void TForm1::runShowStep(const std::function<void()>& step)
{
    // A failing step shows its failure and ends the sequence there.
    bool completed = false;
    guarded([&] {
        step();
        completed = true;
    });
    if (!completed)
        endShowTasks();
}

void TForm1::endShowTasks()
{
    if (!m_showTasksRunning)
        return;
    m_showTasksRunning = false;
    qCDebug(lcStartup) << "show-time tasks end";
    if (m_closeAfterShow) {
        // Posted only now: a box of the show-time tasks runs an event loop of
        // its own, which must not close the window before the main loop can
        // end the program with it.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    Q_EMIT showTasksEnded();
}

// --- Start-up and window ---------------------------------------------------

void TForm1::FormCreate(QObject*)
{
    ver = kVersion;
    m_channels.create();
}

void TForm1::FormResize(QObject*)
{
    // Fixed pixel offsets from the window's outer size, frame included.
    const QRect outer = frameGeometry();
    m_ui->WebBrowser1->setGeometry(156, 25, std::max(0, outer.width() - 175), std::max(0, outer.height() - 165));
}

void TForm1::FormShow(QObject*)
{
    // Each step waits for the one before it; the update check's answer
    // continues the sequence (showStepsFromStartPage).
    qCDebug(lcStartup) << "show-time tasks begin";
    m_updateCheck->start(kUpdateInfoPage, kMethodGet, QString(), kUpdatePageCharset);
}

void TForm1::showStepsFromStartPage()
{
    m_ui->WebBrowser1->Navigate(kStartPage);
    m_ui->WebBrowser2->Navigate(kAdvertPage);
    const QStringList arguments = programArguments();
    if (arguments.size() == 1) {
        m_ui->Edit1->setText(addressFromArgument(arguments.first()));
        Button1Click(this);
        if (isLoading()) {
            // A failed load ends the sequence here; a finished or cancelled
            // one (a newer load cancels it) lets it go on.
            m_afterLoad = [this](LoadOutcome outcome) {
                if (outcome == LoadOutcome::Failed)
                    endShowTasks();
                else
                    runShowStep([this] { showStepsFromSilentMode(); });
            };
            return;
        }
    }
    showStepsFromSilentMode();
}

void TForm1::showStepsFromSilentMode()
{
    m_ui->WebBrowser1->SetSilent(true);
    registerContextMenuEntry();
    endShowTasks();
}

void TForm1::checkForUpdate(const QString& page)
{
    if (TextBetween(page, kVersionMarker, kEndMarker) == ver)
        return;
    if (!MessageBoxes::askOkCancel(this, kUpdatePromptText, kUpdatePromptTitle))
        return;
    openInBrowser(TextBetween(page, kUpdateAddressMarker, kEndMarker));
    // Only asks to close: the remaining show-time steps still run, and the
    // program ends once control is back in the event loop.
    m_closeAfterShow = true;
}

void TForm1::registerContextMenuEntry()
{
    TRegistry registry;
    if (registry.OpenKey(kContextMenuKey, true))
        registry.WriteString(QString(), programFolder() + kContextMenuPageName);
}

void TForm1::N3Click(QObject*)
{
    close();
}

void TForm1::ToolButton21Click(QObject*)
{
    openInBrowser(kMakerHomePage);
}

// --- Address loading ---------------------------------------------------------

void TForm1::Button1Click(QObject*)
{
    // A newer load replaces the running one.
    cancelLoad();
    m_ui->ListView1->clear();
    const QString address = m_ui->Edit1->text();
    switch (checkAddress(address)) {
    case AddressVerdict::Empty:
        MessageBoxes::showMessage(kEmptyAddressMessage);
        Q_EMIT loadEnded();
        return;
    case AddressVerdict::BadForm:
        MessageBoxes::showMessage(kAddressFormatMessage);
        Q_EMIT loadEnded();
        return;
    case AddressVerdict::Accepted:
        break;
    }
    // The page is fetched, decoded and scanned on a worker; the rows come
    // back to showLoadedRows.
    m_loadAddress = address;
    m_load->start(address, kMethodGet, QString(), kVideoPageCharset, defaultTransportLimits(),
                  [address](const QByteArray& body, const QString& charset) {
                      return QVariant::fromValue(scanPage(address, Utf8Page::decoded(body, charset)));
                  });
    beginLoadDisplay();
}

void TForm1::showLoadedRows(const EpisodeRows& rows)
{
    endLoadDisplay();
    qCDebug(lcScan) << "load of" << m_loadAddress << "found" << rows.size() << "rows";
    fillEpisodeList(rows);
    m_ui->ListView1->repaint();
    if (m_ui->ListView1->topLevelItemCount() == 0)
        return;
    // The first row is selected and played on a later turn of the event
    // loop: filling and playing each take a few milliseconds, and together
    // they would hold the window for more than a frame.
    m_playFirstRow->start();
}

void TForm1::playFirstLoadedRow()
{
    guarded([this] {
        if (QTreeWidgetItem* first = m_ui->ListView1->topLevelItem(0)) {
            m_ui->ListView1->setCurrentItem(first);
            first->setSelected(true);
            // The address the rows came from decides, whatever the box holds now.
            playSelectedRow(m_loadAddress);
        }
    });
    finishLoad(LoadOutcome::Done);
}

bool TForm1::isLoading() const
{
    return m_load->isRunning() || m_playFirstRow->isActive();
}

void TForm1::cancelLoad()
{
    if (m_playFirstRow->isActive()) {
        m_playFirstRow->stop();
        // Listed but not yet played: the load is taken back whole.
        m_ui->ListView1->clear();
        finishLoad(LoadOutcome::Cancelled);
        return;
    }
    if (!m_load->isRunning())
        return;
    qCInfo(lcFetch) << "load of" << m_loadAddress << "cancelled";
    m_load->cancel();
    endLoadDisplay();
    finishLoad(LoadOutcome::Cancelled);
}

void TForm1::finishLoad(LoadOutcome outcome)
{
    if (auto then = std::exchange(m_afterLoad, nullptr))
        then(outcome);
    Q_EMIT loadEnded();
}

void TForm1::beginLoadDisplay()
{
    // The wait cursor covers the list and the player, not the tabs and
    // channel pages, which stay usable.
    m_ui->ListView1->setCursor(Qt::BusyCursor);
    m_ui->WebBrowser1->setCursor(Qt::BusyCursor);
    m_indicator->begin();
}

void TForm1::endLoadDisplay()
{
    m_indicator->end();
    m_ui->ListView1->unsetCursor();
    m_ui->WebBrowser1->unsetCursor();
}

void addEpisodeRows(QTreeWidget* list, const EpisodeRows& rows)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const EpisodeRow& row : rows)
        items.append(new QTreeWidgetItem(QStringList{row.title, row.code, row.itemId}));
    list->setUpdatesEnabled(false);
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(true);
}

void TForm1::fillEpisodeList(const EpisodeRows& rows)
{
    addEpisodeRows(m_ui->ListView1, rows);
}

// --- Playback ------------------------------------------------------------------

QTreeWidgetItem* TForm1::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_ui->ListView1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TForm1::ListView1DblClick(QObject*)
{
    // The address box's text at the time of playing decides where the play
    // code comes from; between the listing and the first row's turn, the
    // load's own address does, as it does for the first row.
    const bool beforeFirstRow = m_playFirstRow->isActive();
    playSelectedRow(beforeFirstRow ? m_loadAddress : m_ui->Edit1->text());
    if (beforeFirstRow && selectedRow()) {
        // The row chosen then stands: the load ends with it instead of
        // playing the first row over it.
        m_playFirstRow->stop();
        finishLoad(LoadOutcome::Done);
    }
}

void TForm1::playSelectedRow(const QString& address)
{
    const QTreeWidgetItem* row = selectedRow();
    if (!row)
        return;
    setWindowTitle(kPlainCaption);
    switch (playSourceFor(address)) {
    case PlaySource::FromAddress:
        play(codeFromAddress(address), row->text(0));
        break;
    case PlaySource::FromRow:
        play(row->text(1), row->text(0));
        break;
    case PlaySource::Nothing:
        break;
    }
    m_ui->ListView1->repaint();
}

void TForm1::play(const QString& playCode, const QString& title)
{
    m_ui->WebBrowser1->Navigate(playerAddress(playCode));
    setWindowTitle(kPlayingPrefix + title);
}

void TForm1::N1Click(QObject*)
{
    if (selectedRow())
        MessageBoxes::showMessage(kNotAvailableMessage);
}

// --- Channel browsing ------------------------------------------------------------

void TForm1::PageControl1Change(QObject*)
{
    const int index = m_ui->PageControl1->currentIndex();
    if (index >= 1 && index <= 6)
        SetWeb(m_ui->PageControl1->widget(index), kChannelTabAddresses.at(static_cast<size_t>(index)));
}

void TForm1::ToolButton1Click(QObject* sender)
{
    const int tag = sender->property("Tag").toInt();
    const int row = tag - kFirstSubCategoryTag;
    if (row >= 0 && row < static_cast<int>(kSubCategoryAddresses.size()))
        SetWeb(m_ui->TabSheet8, kSubCategoryAddresses.at(static_cast<size_t>(row)));
}

void TForm1::ToolButton17Click(QObject*)
{
    m_channels.goBack();
}

void TForm1::ToolButton18Click(QObject*)
{
    m_channels.goForward();
}

void TForm1::SetWeb(QWidget* tab, const QString& url)
{
    m_channels.SetWeb(tab, url);
}

void TForm1::NewWindow3(QObject* sender, bool& cancel, const QString& url)
{
    m_channels.NewWindow3(sender, cancel, url);
}

void TForm1::playVideoLink(const QString& address)
{
    selectTabQuietly(0);
    m_ui->Edit1->setText(address);
    Button1Click(this);
}

void TForm1::playHandedOverAddress(const QString& address)
{
    raiseAndActivate();
    guarded([this, &address] { playVideoLink(address); });
}

void TForm1::raiseAndActivate()
{
    // The window manager may refuse to hand over the focus.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void TForm1::selectTabQuietly(int index)
{
    const QSignalBlocker quiet(m_ui->PageControl1);
    m_ui->PageControl1->setCurrentIndex(index);
}

} // namespace korvani
