/*
 * Sets up the main window and passes control events, load results and playback reports to the
 * objects that act on them. An address goes from Edit1 through Button1Click into m_load, whose
 * signals fill m_episodes. playFirstRow and ListView1DblClick then both end in playSelectedRow,
 * the one caller of play(), which opens the episode in m_progress and sends WebBrowser1 to its
 * page. An episode's end comes back through m_watcher and m_progress to playNextAfter. Between
 * these turns the list's selection, m_playingRow and m_continueCode carry the state.
 */
#include "app/Unit1.h"

#include "ui_Unit1.h"

#include "app/ChannelBrowser.h"
#include "app/EpisodeListModel.h"
#include "app/EpisodeLoad.h"
#include "app/FullScreenVideo.h"
#include "app/KeyboardShortcuts.h"
#include "app/LoadIndicator.h"
#include "app/PlaybackSettings.h"
#include "app/PlaybackWatcher.h"
#include "app/SeriesRows.h"
#include "app/ShowTimeSteps.h"
#include "app/StartupSequence.h"
#include "app/pages/AdvertPage.h"
#include "app/pages/PlayerPage.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "common/SystemError.h"
#include "episodes/PlayerAddress.h"
#include "history/EpisodeProgress.h"
#include "history/History.h"
#include "platform/EdgeLayout.h"
#include "platform/ExceptionHandler.h"
#include "platform/MessageBoxes.h"
#include "platform/Resources.h"
#include "platform/Shell.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCompleter>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>

#include <limits>
#include <utility>

namespace korvani {
namespace {

const QString kPlainCaption = QStringLiteral("Korvani无广告简易播放器Ver1.1");
// Static initialisation follows the order of definition within a file, so this must stay below
// kPlainCaption.
const QString kPlayingPrefix = kPlainCaption + QStringLiteral("  正在播放: ");
const QString kNotAvailableMessage = QStringLiteral("功能头疼中");
const QString kClearHistoryQuestion = QStringLiteral("清除全部观看记录?");
const QKeySequence kContinueWatching(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
const QKeySequence kNextEpisode(Qt::CTRL | Qt::Key_Right);
const QKeySequence kPreviousEpisode(Qt::CTRL | Qt::Key_Left);
// Keeps the bare address apart from an item's display text, which may begin with a title; the
// completer matches on this role and the load takes its address from it.
constexpr int kRecentAddressRole = Qt::UserRole + 1;

// A bare top-level QWidget reaches assistive technology as a filler; the
// window is announced as a window, named by its caption.
QAccessibleInterface* windowAccessibility(const QString&, QObject* object)
{
    if (auto* form = qobject_cast<TForm1*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    // Null lets Qt go on to its other factories, since this one is asked about objects of every
    // class.
    return nullptr;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TForm1>())
{
    // installFactory() applies to the whole process, so the static initialiser runs it once
    // however many windows are made.
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(windowAccessibility);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    loadResources();
    m_ui->setupUi(this);
    auto* playerPage = new PlayerPage(m_ui->WebBrowser1);
    m_ui->WebBrowser1->UsePage(playerPage);
    m_watcher = new PlaybackWatcher(playerPage);
    m_history = std::make_unique<History>(History::defaultPath());
    m_progress = std::make_unique<EpisodeProgress>(m_history.get());
    m_ui->WebBrowser2->UsePage(new AdvertPage(m_ui->WebBrowser2));
    EdgeLayout::applyAlignments(this);

    m_episodes = new EpisodeListModel(this);
    m_episodes->setHistory(m_history.get());
    QTreeView* list = m_ui->ListView1;
    list->setModel(m_episodes);
    list->header()->setStretchLastSection(false);
    // Widths and hiding apply to columns that exist, so the model has to be set before these
    // calls.
    list->setColumnWidth(EpisodeListModel::TitleColumn, 130);
    list->setColumnHidden(EpisodeListModel::CodeColumn, true);
    list->setColumnHidden(EpisodeListModel::ItemIdColumn, true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    // The selected row stays highlighted when the list loses the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    list->setPalette(palette);

    // A QLineEdit cuts its text at 32767 characters by default; with the limit raised a long
    // address arrives whole.
    m_ui->Edit1->setMaxLength(std::numeric_limits<int>::max());

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(m_ui->N1);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    N4 = PopupMenu1->addAction(QStringLiteral("自动播放下一集"));
    N4->setObjectName(QStringLiteral("N4"));
    N4->setCheckable(true);
    // Shows the stored setting without writing it back: setChecked() does not emit triggered(),
    // the signal N4Click is connected to.
    N4->setChecked(nextEpisodePlaysByItself());
    N5 = PopupMenu1->addAction(QStringLiteral("继续观看"));
    N5->setObjectName(QStringLiteral("N5"));
    N5->setShortcut(kContinueWatching);
    addAction(N5); // its key works without the menu open
    N6 = PopupMenu1->addAction(QStringLiteral("清除观看记录"));
    N6->setObjectName(QStringLiteral("N6"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N7"));
    PopupMenu1->addAction(m_ui->N3);

    m_load = new EpisodeLoad(this);
    m_indicator = new LoadIndicator(m_ui->ListView1);
    m_startup = new StartupSequence(this);
    // ver is still empty at this point, because FormCreate assigns it at the end of the
    // constructor. The steps therefore get a function that reads it when called, not its present
    // value.
    addShowTimeSteps(*m_startup, {this, m_ui->WebBrowser1, m_ui->WebBrowser2, m_load,
                                  [this](const QString& address) {
                                      m_ui->Edit1->setText(address);
                                      Button1Click(this);
                                  },
                                  [this] { return ver; }});

    // The connect calls need N4 to N6, m_startup, m_load, m_indicator and the history objects to
    // exist. With a null sender Qt only logs a warning, and the control would stay dead.
    connectHandlers();
    connectLoad();
    connectHistory();
    installKeyboardShortcuts(*this, *m_ui, [this] { guarded([this] { ListView1DblClick(m_ui->ListView1); }); });
    new FullScreenVideo(m_ui->WebBrowser1);
    guarded([this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    // The playing episode's place is saved; the list stops reading the history.
    m_progress.reset();
    // Members are destroyed before QWidget deletes the child objects, so m_episodes outlives
    // m_history. Clearing its pointer here keeps it from reading a history that is gone.
    m_episodes->setHistory(nullptr);
}

void TForm1::connectHandlers()
{
    // Every connection runs its handler through guarded(): no failure leaves
    // a handler towards Qt's event loop.
    auto on = [this](auto handler) { return [this, handler] { guarded([this, handler] { (this->*handler)(this); }); }; };

    // The wrapper takes no arguments, so Qt drops those of clicked(bool) or currentChanged(int).
    // Handlers get the window as sender and read the state they need from the controls.
    connect(m_ui->Button1, &QPushButton::clicked, this, on(&TForm1::Button1Click));
    connect(m_ui->N1, &QAction::triggered, this, on(&TForm1::N1Click));
    connect(m_ui->N3, &QAction::triggered, this, on(&TForm1::N3Click));
    connect(m_ui->ToolButton17, &QAction::triggered, this, on(&TForm1::ToolButton17Click));
    connect(m_ui->ToolButton18, &QAction::triggered, this, on(&TForm1::ToolButton18Click));
    connect(m_ui->ToolButton21, &QAction::triggered, this, on(&TForm1::ToolButton21Click));
    connect(m_ui->PageControl1, &QTabWidget::currentChanged, this, on(&TForm1::PageControl1Change));
    connect(N4, &QAction::triggered, this, on(&TForm1::N4Click));
    connect(N5, &QAction::triggered, this, on(&TForm1::N5Click));
    connect(N6, &QAction::triggered, this, on(&TForm1::N6Click));
    // These pass the action itself as sender, because ToolButton1Click reads the action's Tag
    // property.
    for (QAction* button : m_ui->ToolBar1->actions()) {
        connect(button, &QAction::triggered, this,
                [this, button] { guarded([this, button] { ToolButton1Click(button); }); });
    }
    // A scroll area gives this position in viewport coordinates, so the viewport has to map it,
    // not the list.
    connect(m_ui->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(m_ui->ListView1->viewport()->mapToGlobal(at));
    });
    // Mouse events over a scroll area go to its viewport; a filter on the list itself would miss
    // the double-clicks.
    m_ui->ListView1->viewport()->installEventFilter(this);

    connect(m_startup, &StartupSequence::ended, this, [this](bool closeRequested) {
        if (closeRequested) {
            // Posted only now: a box of the show-time tasks runs an event loop
            // of its own, which must not close the window before the main
            // loop can end the program with it.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
        // Emitted whether or not a close was asked for; the queued close runs only when control is
        // back in an event loop.
        Q_EMIT showTasksEnded();
    });
}

void TForm1::connectLoad()
{
    connect(m_load, &EpisodeLoad::listCleared, m_episodes, &EpisodeListModel::clear);
    // A row number means nothing once the list is emptied. Without the reset, playNextAfter would
    // count on from a row of the former list.
    connect(m_load, &EpisodeLoad::listCleared, this, [this] { m_playingRow.reset(); });
    connect(m_load, &EpisodeLoad::refused, this, [](const QString& message) { MessageBoxes::showMessage(message); });
    connect(m_load, &EpisodeLoad::fetchStarted, this, &TForm1::beginLoadDisplay);
    connect(m_load, &EpisodeLoad::progress, m_indicator, &LoadIndicator::setProgress);
    connect(m_load, &EpisodeLoad::fetchEnded, this, &TForm1::endLoadDisplay);
    connect(m_load, &EpisodeLoad::listed, this, [this](const EpisodeRows& rows) {
        guarded([&] {
            m_episodes->setRows(rows);
            showListedRows();
            // first() needs at least one row, so an empty listing still reaches the model but
            // leaves no entry in the history.
            if (!rows.isEmpty()) {
                m_history->recordAddress(m_load->address(), rows.first().title);
                offerRecentAddresses();
            }
        });
    });
    // Connected directly because playFirstRow puts guarded() around its own body.
    connect(m_load, &EpisodeLoad::firstRowDue, this, &TForm1::playFirstRow);
    // This failure arrives as text, not as a throw, so it is wrapped in an exception object and
    // given to the handler directly.
    connect(m_load, &EpisodeLoad::failed, this, [](const QString& message) { handleException(SystemError(message)); });
    connect(m_load, &EpisodeLoad::ended, this, &TForm1::loadEnded);

    connect(m_indicator, &LoadIndicator::cancelRequested, m_load, &EpisodeLoad::cancel);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("CancelLoadShortcut"));
    connect(escape, &QShortcut::activated, m_load, &EpisodeLoad::cancel);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // The list's double-click counts anywhere in it, on a row or not.
    if (watched == m_ui->ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        guarded([this] { ListView1DblClick(m_ui->ListView1); });
        // The event stops here, so the tree view does not also act on the double-click in its own
        // way, for example by opening an editor.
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
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored. Neither that nor a later show may run the start-up again.
    if (m_shown || event->spontaneous())
        return;
    // Set before FormShow, because its tasks can run an event loop in which another show event
    // could arrive.
    m_shown = true;
    // Centred once, never again; the show-time tasks then run while the
    // window is on the screen.
    if (const QScreen* screen = this->screen()) {
        // move() places the corner of the frame, not of the client area, so the centring uses the
        // frame's rectangle. With 1920x1040 available at 0,0 and an 800x600 frame, the corner goes
        // to 560,220.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    guarded([this] { FormShow(this); });
}

// --- Start-up and window ---------------------------------------------------

void TForm1::FormCreate(QObject*)
{
    ver = kVersion;
    // m_channels stays null if anything before this assignment throws; the handlers that use it
    // test for that.
    m_channels = std::make_unique<ChannelBrowser>(this, Web, xiaolei, m_ui->ToolBar2, m_ui->TabSheet8,
                                                  [this](const QString& address) { playVideoLink(address); });
}

void TForm1::FormResize(QObject*)
{
    // Fixed pixel offsets from the window's outer size, frame included.
    const QRect outer = frameGeometry();
    // An 800x600 frame gives a player of 625x435 at 156,25. A frame narrower than 175 or lower
    // than 165 would give a negative size, which is held at 0.
    m_ui->WebBrowser1->setGeometry(156, 25, std::max(0, outer.width() - 175), std::max(0, outer.height() - 165));
}

void TForm1::FormShow(QObject*)
{
    m_startup->run();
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
    // Drops a code left by an N5Click whose load never reached playFirstRow; otherwise it would
    // choose the row to play in this unrelated load.
    m_continueCode.clear();
    m_load->start(m_ui->Edit1->text());
}

void TForm1::showListedRows()
{
    // Drawn now, in this turn; the first row plays in a later one.
    m_ui->ListView1->repaint();
}

void TForm1::playFirstRow(const QString& address)
{
    guarded([&] {
        // A turn has passed since the listing, so the list is checked again before a row is
        // selected in it.
        if (m_episodes->isEmpty())
            return;
        // The exchange empties m_continueCode as it is read, so the code steers one load only. The
        // address is the one the load passed on, not the present text of the box.
        selectRow(rowPlaying(*m_episodes, address, std::exchange(m_continueCode, QString())));
        playSelectedRow(address);
    });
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
    // Unset, not replaced by an arrow, so that both widgets inherit their parent's cursor again.
    m_ui->ListView1->unsetCursor();
    m_ui->WebBrowser1->unsetCursor();
}

// --- Playback ------------------------------------------------------------------

std::optional<int> TForm1::selectedRow() const
{
    // selectedRows() reports only rows selected across all their columns, which is why selectRow
    // selects with the Rows flag.
    const QModelIndexList selected = m_ui->ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first().row();
}

void TForm1::selectRow(int row)
{
    const QModelIndex index = m_episodes->index(row, EpisodeListModel::TitleColumn);
    // Moves the current index along with the selection, so that the arrow keys carry on from this
    // row too.
    m_ui->ListView1->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TForm1::ListView1DblClick(QObject*)
{
    // The address box's text at the time of playing decides where the play
    // code comes from; between the listing and the first row's turn, the
    // load's own address does, as it does for the first row.
    playSelectedRow(m_load->addressToPlayBy(m_ui->Edit1->text()));
    // With nothing selected playSelectedRow did nothing, so a double-click in an empty list is not
    // reported to the load as a choice.
    if (selectedRow())
        m_load->rowChosen();
}

void TForm1::playSelectedRow(const QString& address)
{
    const std::optional<int> row = selectedRow();
    if (!row)
        return;
    // The caption goes back to plain first; only play() adds the title, so a row without a play
    // code does not carry the former episode's name.
    setWindowTitle(kPlainCaption);
    QString code;
    switch (playSourceFor(address)) {
    case PlaySource::FromAddress:
        code = codeFromAddress(address);
        break;
    case PlaySource::FromRow:
        code = m_episodes->playCode(*row);
        break;
    case PlaySource::Nothing:
        break;
    }
    // Tests for null, not for empty: the code stays null for PlaySource::Nothing, while an empty
    // string that is not null would still go to play().
    if (!code.isNull()) {
        play(code, m_episodes->title(*row));
        // Set after play() has returned, so that a failure inside it leaves the former row in
        // place for playNextAfter.
        m_playingRow = *row;
        m_history->recordAddress(address, m_episodes->title(*row));
        m_history->recordAlbumCode(address, code);
        // Comes after the history has been written, because the model reads it to show what was
        // watched.
        m_episodes->watchedChanged(code);
        offerRecentAddresses();
    }
    m_ui->ListView1->repaint();
}

void TForm1::play(const QString& playCode, const QString& title)
{
    const QString address = playerAddress(playCode);
    // The episode before is saved; this one continues where it stopped.
    m_watcher->setResumePosition(m_progress->start(playCode, QUrl(address)));
    // Navigation comes after the resume position is set, so the watcher already has it when the
    // new page begins to play.
    m_ui->WebBrowser1->Navigate(address);
    setWindowTitle(kPlayingPrefix + title);
}

void TForm1::N1Click(QObject*)
{
    if (selectedRow())
        MessageBoxes::showMessage(kNotAvailableMessage);
}

// --- What was watched ------------------------------------------------------------

void TForm1::connectHistory()
{
    // With m_progress as the receiver, Qt drops these connections when the destructor resets it,
    // and later reports from the player no longer reach it.
    connect(m_watcher, &PlaybackWatcher::progressed, m_progress.get(), &EpisodeProgress::onProgress);
    connect(m_watcher, &PlaybackWatcher::ended, m_progress.get(), &EpisodeProgress::onEnded);
    connect(m_progress.get(), &EpisodeProgress::episodeEnded, this, [this](const QString& code) {
        m_episodes->watchedChanged(code);
        // On the event loop's next turn, not inside the channel's delivery.
        QTimer::singleShot(0, this, [this, code] { guarded([this, &code] { playNextAfter(code); }); });
    });

    auto* next = new QShortcut(kNextEpisode, this);
    connect(next, &QShortcut::activated, this, [this] { guarded([this] { stepEpisode(1); }); });
    auto* previous = new QShortcut(kPreviousEpisode, this);
    connect(previous, &QShortcut::activated, this, [this] { guarded([this] { stepEpisode(-1); }); });

    // The address box offers the recent addresses; choosing one loads it.
    m_recentAddresses = new QStandardItemModel(this);
    auto* completer = new QCompleter(m_recentAddresses, this);
    // Typing is matched against the address alone, anywhere in it and in either case, while the
    // popup displays the item's text with its title.
    completer->setCompletionRole(kRecentAddressRole);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    m_ui->Edit1->setCompleter(completer);
    connect(completer, QOverload<const QModelIndex&>::of(&QCompleter::activated), this, [this](const QModelIndex& index) {
        // Filled here and not left to the completer, because Button1Click reads the box straight
        // away.
        m_ui->Edit1->setText(index.data(kRecentAddressRole).toString());
        guarded([this] { Button1Click(this); });
    });
    offerRecentAddresses();
}

void TForm1::offerRecentAddresses()
{
    // The list is rebuilt whole each time. The model owns the items given to appendRow(), so
    // clear() also deletes the old ones.
    m_recentAddresses->clear();
    for (const RecentAddress& recent : m_history->recentAddresses()) {
        // An entry without a title is displayed as its bare address, not with a leading dash.
        auto* item = new QStandardItem(recent.title.isEmpty() ? recent.address
                                                              : recent.title + QStringLiteral(" - ") + recent.address);
        item->setData(recent.address, kRecentAddressRole);
        m_recentAddresses->appendRow(item);
    }
}

void TForm1::playNextAfter(const QString& endedCode)
{
    // Within the list it ended in.
    if (!N4->isChecked() || !m_playingRow)
        return;
    // Counts from the row that was playing, not the selected one, so clicking another row while
    // watching does not change what follows.
    const std::optional<int> next =
        rowAfterEnd(*m_episodes, *m_playingRow, m_load->addressToPlayBy(m_ui->Edit1->text()), endedCode);
    if (!next)
        return;
    selectRow(*next);
    // Goes through the double-click handler, so the choice of address, the history entries and
    // rowChosen() are the same as for a row played by hand.
    ListView1DblClick(m_ui->ListView1);
}

void TForm1::stepEpisode(int step)
{
    // The selection comes first and the playing row only stands in for it: with row 4 selected
    // while row 2 plays, the step counts from 4. If both are missing, rowStepped gets an empty
    // value.
    const std::optional<int> to = rowStepped(*m_episodes, selectedRow() ? selectedRow() : m_playingRow, step);
    if (!to)
        return;
    selectRow(*to);
    ListView1DblClick(m_ui->ListView1);
}

void TForm1::N4Click(QObject*)
{
    // A checkable action changes its state before triggered() is emitted, so this is already the
    // new value.
    setNextEpisodePlaysByItself(N4->isChecked());
}

void TForm1::N5Click(QObject*)
{
    // Its own load of the most recent address, playing the row it stopped in.
    const QList<RecentAddress>& recent = m_history->recentAddresses();
    if (recent.isEmpty())
        return;
    // A copy, so that whatever the load started below does to the history cannot change the entry
    // before lastCode is read.
    const RecentAddress latest = recent.first();
    selectTabQuietly(0);
    m_ui->Edit1->setText(latest.address);
    Button1Click(this);
    // Must follow Button1Click, which clears the code. It is still in time, because the first row
    // plays in a later turn.
    m_continueCode = latest.lastCode;
}

void TForm1::N6Click(QObject*)
{
    if (!MessageBoxes::askYesNo(this, kClearHistoryQuestion, kApplicationTitle))
        return;
    m_history->clear();
    // No code is named, because the clearing can affect every row.
    m_episodes->watchedChanged();
    offerRecentAddresses();
}

// --- Channel browsing ------------------------------------------------------------

void TForm1::PageControl1Change(QObject*)
{
    // Tabs 1 to 6 use the entry at their own index, so tab 3 loads entry 3 and entry 0 is not used
    // here. Tab 0, which playVideoLink switches to, loads nothing.
    const int index = m_ui->PageControl1->currentIndex();
    if (index >= 1 && index <= 6)
        SetWeb(m_ui->PageControl1->widget(index), kChannelTabAddresses.at(static_cast<size_t>(index)));
}

void TForm1::ToolButton1Click(QObject* sender)
{
    const int tag = sender->property("Tag").toInt();
    // The first tag gives row 0 and the one below it gives -1. Tags outside the table are ignored,
    // and an action without a Tag counts as tag 0.
    const int row = tag - kFirstSubCategoryTag;
    if (row >= 0 && row < static_cast<int>(kSubCategoryAddresses.size()))
        SetWeb(m_ui->TabSheet8, kSubCategoryAddresses.at(static_cast<size_t>(row)));
}

void TForm1::ToolButton17Click(QObject*)
{
    if (m_channels)
        m_channels->goBack();
}

void TForm1::ToolButton18Click(QObject*)
{
    if (m_channels)
        m_channels->goForward();
}

void TForm1::SetWeb(QWidget* tab, const QString& url)
{
    if (m_channels)
        m_channels->SetWeb(tab, url);
}

void TForm1::NewWindow3(QObject* sender, bool& cancel, const QString& url)
{
    if (m_channels)
        m_channels->NewWindow3(sender, cancel, url);
}

void TForm1::playVideoLink(const QString& address)
{
    selectTabQuietly(0);
    // The address has to stand in the box, not just reach the load: later double-clicks read it
    // there to decide where the play code comes from.
    m_ui->Edit1->setText(address);
    Button1Click(this);
}

void TForm1::playHandedOverAddress(const QString& address)
{
    // Called from outside the window's own connections, so it brings its own guard.
    guarded([this, &address] { playVideoLink(address); });
}

void TForm1::selectTabQuietly(int index)
{
    // Silences the tab widget's own signals until the function returns, so the page changes but
    // PageControl1Change is not called.
    const QSignalBlocker quiet(m_ui->PageControl1);
    m_ui->PageControl1->setCurrentIndex(index);
}

} // namespace korvani
