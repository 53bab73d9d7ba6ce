/*
 * Builds the main window and joins its controls to the viewing session. User actions become calls
 * on the session, mostly through guard(), and the session answers with signals that set the
 * address box, the caption, the selection and the player. The playback watcher carries the
 * player's progress and state back to the session. The list shows a filtered model, so row numbers
 * are mapped to the album's own before they leave the window. The constructor makes the parts
 * first and connects them afterwards, as the connections use those parts.
 */
#include "app/MainWindow.h"

#include "ui_MainWindow.h"

#include "app/AccessibleRole.h"
#include "app/ChannelBrowser.h"
#include "app/EpisodeFinder.h"
#include "app/EpisodeMenu.h"
#include "app/FocusWithin.h"
#include "app/FollowedSeriesView.h"
#include "app/HistoryFileActions.h"
#include "app/KeyboardShortcuts.h"
#include "app/LoadIndicator.h"
#include "app/MediaKeys.h"
#include "app/OnScreenNote.h"
#include "app/PlayerKeys.h"
#include "app/PlaybackWatcher.h"
#include "app/RecentAddressCompleter.h"
#include "app/RefusalBar.h"
#include "app/SeriesPaceActions.h"
#include "app/ShowTimeSteps.h"
#include "app/SplitterMemory.h"
#include "app/StartupSequence.h"
#include "app/UpNextCard.h"
#include "app/VideoWindows.h"
#include "app/pages/AdvertPage.h"
#include "app/pages/PlayerPage.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "common/SystemError.h"
#include "platform/EdgeLayout.h"
#include "platform/ExceptionHandler.h"
#include "platform/MessageBoxes.h"
#include "platform/Resources.h"
#include "platform/Shell.h"
#include "watch/EpisodeFilterModel.h"
#include "watch/EpisodeListModel.h"
#include "watch/EpisodeLoad.h"
#include "watch/PlaybackSettings.h"
#include "watch/SeriesPace.h"
#include "watch/WatchSession.h"
#include "web/FetchAhead.h"

#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <limits>

namespace korvani {
namespace {

const QString kPlainCaption = QStringLiteral("Korvani无广告简易播放器Ver1.1");
// Built from kPlainCaption, so it has to stay below it: constants of one file are initialised in
// the order they are written.
const QString kPlayingPrefix = kPlainCaption + QStringLiteral("  正在播放: ");
const QString kNotAvailableMessage = QStringLiteral("功能头疼中");
const QString kClearHistoryQuestion = QStringLiteral("清除全部观看记录？");
constexpr int kPlayerTab = 0;
// The list column and the player's at the window's design size.
const QList<int> kDesignColumnWidths = {153, 642};
const QString kSplitterKey = QStringLiteral("Window/EpisodeSplitter");

// Runs a handler through guarded(): no failure leaves it towards Qt's event loop.
template <typename Handler>
auto guard(Handler handler)
{
    // Keeps a copy of the handler. The result takes no arguments, so it fits signals such as
    // currentChanged(int), whose argument Qt drops; handlers read the state they need themselves.
    return [handler] { guarded(handler); };
}

} // namespace

// The order of construction counts. setupUi() comes before any use of m_ui, the episode menu
// before the parts that insert actions into it, and the video windows and the note before the
// player keys that are given both. The session and the start-up sequence are held as pointers and
// not owned.
MainWindow::MainWindow(WatchSession& session, StartupSequence& startup, FetchAhead& updatePage,
                       FollowChecker& followed, QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::MainWindow>()),
      m_version(kVersion),
      m_session(&session),
      m_startup(&startup)
{
    // A bare top-level QWidget reaches assistive technology as a filler; the
    // window is announced as a window, named by its caption.
    reportAccessibleRole<MainWindow, QAccessible::Window>();
    loadResources();
    m_ui->setupUi(this);
    auto* playerPage = new PlayerPage(m_ui->playerPane);
    m_ui->playerPane->usePage(playerPage);
    m_playbackWatcher = new PlaybackWatcher(playerPage);
    m_ui->advertStrip->usePage(new AdvertPage(m_ui->advertStrip));
    EdgeLayout::applyAlignments(this);
    // A line edit cuts its text at 32767 characters by default; this lifts the limit so that a
    // long address stays whole.
    m_ui->addressBox->setMaxLength(std::numeric_limits<int>::max());
    buildEpisodeList();
    m_episodeMenu = new EpisodeMenu(m_ui->downloadAction, m_ui->quitAction, m_session->autoNext(), this);
    m_finder = new EpisodeFinder(this, m_ui->episodePanel, m_ui->episodeList, m_episodeMenu->hideWatchedAction(),
                                 m_session);
    new SeriesPaceActions(m_episodeMenu, m_ui->quitAction, this, m_session);
    // This and the history file actions insert before the same menu item, so they appear in the
    // order they are made: following first, then export and import, then clearing the history.
    m_followed = new FollowedSeriesView(this, m_ui->episodePanel, m_ui->episodeList, m_episodeMenu,
                                        m_episodeMenu->clearHistoryAction(), followed, *m_session);
    m_historyFile = new HistoryFileActions(m_episodeMenu, m_episodeMenu->clearHistoryAction(), this, *m_session,
                                           followed);
    auto* upNext = new UpNextCard(m_ui->playerPane, m_session);
    m_note = new OnScreenNote(m_ui->playerPane);
    connect(m_session, &WatchSession::seriesNote, m_note, &OnScreenNote::note);
    connect(m_note, &OnScreenNote::undoRequested, m_session, [this] { guarded([this] { m_session->undoSeriesChange(); }); });
    m_videoWindows = new VideoWindows(m_ui->playerPane, smallWindowPlaceFile());
    // The card and the note are told of each change of the video's window, so they can move to
    // where the video is shown.
    connect(m_videoWindows, &VideoWindows::windowChanged, upNext, &UpNextCard::showOver);
    connect(m_videoWindows, &VideoWindows::windowChanged, m_note, &OnScreenNote::showOver);
    m_playerKeys = new PlayerKeys(this, m_session, m_videoWindows, m_note);
    // Both insertions go before the quit item, which gives the small-window item, then a
    // separator, then quit.
    m_episodeMenu->insertAction(m_ui->quitAction, m_playerKeys->smallWindowAction());
    m_episodeMenu->insertSeparator(m_ui->quitAction);

    m_loadIndicator = new LoadIndicator(m_ui->playerTab);
    m_refusalBar = m_ui->refusalBar;
    new SplitterMemory(m_ui->episodeSplitter, PlaybackSettings::defaultPath(), kSplitterKey, kDesignColumnWidths);
    showFocusWithin(m_ui->playerFrame);
    // The steps get two ways to use an address: the first opens it in the session, the second only
    // shows it in the address box.
    addShowTimeSteps(*m_startup, {this, m_ui->playerPane, m_ui->advertStrip, &m_session->load(),
                                  [this](const QString& address) { m_session->open(address); },
                                  [this](const QString& address) { showAddress(address); },
                                  [this] { return m_version; }, &updatePage});

    connectControls();
    connectSession();
    // The wait cursor covers the list and the player, not the tabs and
    // channel pages, which stay usable.
    m_loadIndicator->follow(&m_session->load(), this, {m_ui->episodeList, m_ui->playerPane});
    installKeyboardShortcuts(*this, *m_ui, guard([this] { playSelectedRow(); }));
    m_channels = std::make_unique<ChannelBrowser>(this, m_ui->channelNavigationBar, m_ui->subCategoryTab,
                                                  [this](const QString& address) { m_session->open(address); });
}

// Defined here, where Ui::MainWindow and ChannelBrowser are complete types, which their unique_ptr
// members need in order to delete them.
MainWindow::~MainWindow() = default;

QString MainWindow::smallWindowPlaceFile()
{
    // Beside the playback settings.
    return QFileInfo(PlaybackSettings::defaultPath()).dir().filePath(QStringLiteral("small-window"));
}

void MainWindow::buildEpisodeList()
{
    EpisodeListView* list = m_ui->episodeList;
    // Setting the model also gives the view its selection model, which connectControls() connects
    // to later. This has to run first, and setting another model afterwards would leave those
    // connections on the old selection model.
    list->setModel(&m_session->shownEpisodes());
    QPalette palette = list->palette();
    // The list is filled with the button colour instead of the usual base colour. The palette is a
    // copy, so nothing shows until it is set back on the list.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    // The selected row stays highlighted when the list loses the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    list->setPalette(palette);
    // The list's double-click counts anywhere in it, on a row or not.
    list->viewport()->installEventFilter(this);

    // The address box offers the recent addresses; choosing one loads it.
    m_recentAddresses = new RecentAddressCompleter(this);
    // The completer starts out before the history has been asked; offerRecentAddresses() fills it,
    // first from the event loop and later whenever the session reports a change.
    m_ui->addressBox->setCompleter(m_recentAddresses);
    connect(m_recentAddresses, &RecentAddressCompleter::addressChosen, this,
            [this](const QString& address) { guarded([&] { m_session->open(address); }); });
    // Once the window is up: the history is read meanwhile, off this thread.
    QTimer::singleShot(0, this, &MainWindow::offerRecentAddresses);
}

// Joins the window's own controls to their handlers. It needs the episode menu, the finder and the
// player keys to exist, and the list to have its model.
void MainWindow::connectControls()
{
    connect(m_ui->playButton, &QPushButton::clicked, this, guard([this] { playAddressInBox(); }));
    connect(m_ui->addressBox, &QLineEdit::textChanged, m_session, &WatchSession::setAddressBoxText);
    connect(m_ui->downloadAction, &QAction::triggered, this, guard([this] { offerDownload(); }));
    connect(m_ui->quitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->backAction, &QAction::triggered, this, guard([this] { m_channels->goBack(); }));
    connect(m_ui->forwardAction, &QAction::triggered, this, guard([this] { m_channels->goForward(); }));
    connect(m_ui->makerHomeAction, &QAction::triggered, this, guard([this] { openMakerHomePage(); }));
    connect(m_ui->channelTabs, &QTabWidget::currentChanged, this, guard([this] { showChannelOfTab(); }));
    // The sub-category buttons share one handler, so each connection captures its button, and
    // showSubCategory() tells them apart by their Tag property.
    for (const QAction* button : m_ui->subCategoryBar->actions())
        connect(button, &QAction::triggered, this, guard([this, button] { showSubCategory(button); }));
    connect(m_episodeMenu->autoNextAction(), &QAction::toggled, m_session, &WatchSession::setAutoNext);
    // The stored setting is put on the action before the connection is made, so setting it up does
    // not call back into the session.
    m_episodeMenu->oneRowPerEpisodeAction()->setChecked(m_session->oneRowPerEpisode());
    connect(m_episodeMenu->oneRowPerEpisodeAction(), &QAction::toggled, m_session, &WatchSession::setOneRowPerEpisode);
    connect(m_episodeMenu->continueAction(), &QAction::triggered, this, guard([this] { continueWatching(); }));
    connect(m_episodeMenu->clearHistoryAction(), &QAction::triggered, this, guard([this] { clearHistory(); }));
    connect(m_episodeMenu->jumpToPlayingAction(), &QAction::triggered, m_finder, &EpisodeFinder::jumpToPlaying);
    connect(m_episodeMenu, &EpisodeMenu::markWatchedRequested, m_session, &WatchSession::markWatched);
    connect(m_ui->episodeList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex under = m_ui->episodeList->indexAt(at);
        // The view counts only the rows it shows, so the row is mapped to the album's: with
        // earlier rows filtered out, the third row shown may be the album's eighth. A click beside
        // the rows gives no row, and the invalid index then reads as false for both roles.
        const std::optional<int> row =
            under.isValid() ? std::optional<int>(m_session->shownEpisodes().albumRow(under.row())) : std::nullopt;
        m_episodeMenu->popupFor(m_ui->episodeList->viewport()->mapToGlobal(at), row,
                                under.data(EpisodeListModel::WatchedRole).toBool(),
                                under.data(EpisodeListModel::SeenRole).toBool());
    });
    // Sends the mapped row, or nothing when the selection is empty, so the session also learns of
    // a selection being cleared.
    connect(m_ui->episodeList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_session->setSelectedRow(selectedRow()); });
    // A new filter clears the view's selection without a word.
    connect(&m_session->shownEpisodes(), &QAbstractItemModel::modelReset, this,
            [this] { m_session->setSelectedRow(selectedRow()); });
    installMediaKeys(*this, *m_session, *m_playerKeys);

    connect(m_startup, &StartupSequence::ended, this, [this](bool closeRequested) {
        if (closeRequested) {
            // Posted only now: a box of the show-time tasks runs an event loop
            // of its own, which must not close the window before the main
            // loop can end the program with it.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
        Q_EMIT showTasksEnded();
    });
}

// Connects the session's signals to the window and the player, then the playback watcher's reports
// back to the session, which closes the loop that commands the video.
void MainWindow::connectSession()
{
    WatchSession* session = m_session;
    connect(session, &WatchSession::addressChanged, this, &MainWindow::showAddress);
    // Drawn now, in this turn; the first row plays in a later one.
    connect(session, &WatchSession::rowsListed, m_ui->episodeList, qOverload<>(&QWidget::repaint));
    connect(session, &WatchSession::emptyListTextChanged, m_ui->episodeList, &EpisodeListView::setEmptyText);
    connect(session, &WatchSession::rowChosen, m_finder, &EpisodeFinder::selectRow);
    connect(session, &WatchSession::playerDue, this, [this](const QString& address, qint64 resumeMs) {
        // Set before navigating, so the watcher already knows where to resume when the new page
        // begins to report. The video windows are likewise prepared before the old page goes.
        m_playbackWatcher->setResumePosition(resumeMs);
        m_videoWindows->keepThroughNavigation();
        m_ui->playerPane->navigate(address);
    });
    connect(session, &WatchSession::titleChanged, this, &MainWindow::showPlaying);
    // A change to the series can change its speed, so the caption is made again from the title
    // kept by showPlaying().
    connect(session, &WatchSession::seriesChanged, this, [this] { showPlaying(m_captionTitle); });
    connect(session, &WatchSession::refused, this, [](const QString& message) { MessageBoxes::showMessage(message); });
    // The failure arrives as text and is wrapped as an error, so it is reported by the same
    // handler as exceptions; a refusal above is just a message.
    connect(session, &WatchSession::failed, this, [](const QString& message) { handleException(SystemError(message)); });
    connect(session, &WatchSession::recentAddressesChanged, this, &MainWindow::offerRecentAddresses);
    connect(&session->load(), &EpisodeLoad::ended, this, &MainWindow::loadEnded);
    connect(m_playbackWatcher, &PlaybackWatcher::progressed, session, &WatchSession::playerProgressed);
    connect(m_playbackWatcher, &PlaybackWatcher::ended, session, &WatchSession::playerEnded);
    connect(m_playbackWatcher, &PlaybackWatcher::stateReported, session, &WatchSession::playerStateReported);
    connect(session, &WatchSession::videoCommanded, m_playbackWatcher, &PlaybackWatcher::command);
}

// An item view gets its mouse events on the viewport, so that is the widget watched. A left
// double-click ends here and the list does not handle it as well; other buttons pass through.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->episodeList->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        guarded([this] { playSelectedRow(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // They, and any later show, must not move a window the user has placed.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    // Centred once, never again.
    if (const QScreen* screen = this->screen()) {
        // The frame includes the title bar, and move() places the frame's corner, so the whole
        // window is centred. A frame of 1000 by 700 in a free area of 1920 by 1040 at the origin
        // lands at 460, 170.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// --- What the session reports ------------------------------------------------

void MainWindow::showAddress(const QString& address)
{
    // The address box lives on the first tab, shown without the tab's own handler.
    {
        // Only the tab widget's own signals are held back, so the page still changes but
        // showChannelOfTab() does not run. The block ends with these braces, before the address
        // box is touched, because the session listens to that box.
        const QSignalBlocker quiet(m_ui->channelTabs);
        m_ui->channelTabs->setCurrentIndex(kPlayerTab);
    }
    // Setting the same text again would still move the cursor to the end and drop the undo
    // history, which would disturb someone editing the address.
    if (m_ui->addressBox->text() != address)
        m_ui->addressBox->setText(address);
}

void MainWindow::showPlaying(const QString& title)
{
    // The series' speed, when it is not the normal one: "… 正在播放: TITLE（1.5×）".
    const double rate = m_session->seriesSettings().rate;
    const QString speed = rate != SeriesSettings::kNormalRate ? QStringLiteral("（%1）").arg(rateText(rate)) : QString();
    // Kept without the speed, so that a later call with this title does not add the speed twice.
    m_captionTitle = title;
    // With no title the plain caption is used and the speed is left out too.
    setWindowTitle(title.isEmpty() ? kPlainCaption : kPlayingPrefix + title + speed);
    m_ui->episodeList->repaint();
}

void MainWindow::showRefusal(const QString& reason)
{
    m_refusalBar->showRefusal(reason);
}

void MainWindow::offerRecentAddresses()
{
    m_recentAddresses->offer(m_session->recentAddresses());
}

// Gives the album's row, not the view's, or nothing when no row is selected. Playing and the
// session's selection both depend on this mapping.
std::optional<int> MainWindow::selectedRow() const
{
    const QModelIndexList selected = m_ui->episodeList->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return m_session->shownEpisodes().albumRow(selected.first().row());
}

// --- Handlers ------------------------------------------------------------------

void MainWindow::playAddressInBox()
{
    m_session->open(m_ui->addressBox->text());
}

void MainWindow::playSelectedRow()
{
    // An empty selection is passed on as it is, since a double-click counts beside the rows too;
    // what to do then is left to the session.
    m_session->playChosenRow(selectedRow());
}

void MainWindow::offerDownload()
{
    if (selectedRow())
        MessageBoxes::showMessage(kNotAvailableMessage);
}

void MainWindow::openMakerHomePage()
{
    openInBrowser(kMakerHomePage);
}

void MainWindow::continueWatching()
{
    m_session->continueLatest();
}

void MainWindow::clearHistory()
{
    // Any answer but yes leaves the history untouched.
    if (MessageBoxes::askYesNo(this, kClearHistoryQuestion, kApplicationTitle))
        m_session->clearHistory();
}

void MainWindow::showChannelOfTab()
{
    const int index = m_ui->channelTabs->currentIndex();
    // Tab 0 is the player and has no channel to load, and tabs past 6 are not handled here. The
    // tab index is used directly as the index into the addresses, so entry 0 has to stay in that
    // table although it is not read here.
    if (index >= 1 && index <= 6)
        m_channels->showChannel(m_ui->channelTabs->widget(index), kChannelTabAddresses.at(static_cast<size_t>(index)));
}

void MainWindow::showSubCategory(const QAction* button)
{
    // Tags count up from kFirstSubCategoryTag, so a button whose tag is two higher opens the third
    // address. A button without the property reads as 0. The row is kept signed until it is
    // checked, because a negative one cast to size_t would become a huge index.
    const int row = button->property("Tag").toInt() - kFirstSubCategoryTag;
    if (row >= 0 && row < static_cast<int>(kSubCategoryAddresses.size()))
        m_channels->showChannel(m_ui->subCategoryTab, kSubCategoryAddresses.at(static_cast<size_t>(row)));
}

} // namespace korvani
