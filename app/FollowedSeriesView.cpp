/*
 * Adds following of series to the episode window: two actions with buttons under the list, and a
 * page laid over the list. Commands go to the checker, and the display is redrawn when the checker
 * reports a change, not by the handler that gave the command. Whether the page is open is held in
 * one place, the checked state of m_show, and showPage() keeps the widgets in step with it. The
 * album to follow is worked out anew from the session each time. An event filter fits the page to
 * the list and gives the page its keys.
 */
#include "app/FollowedSeriesView.h"

#include "follow/FollowChecker.h"
#include "follow/FollowedModel.h"
#include "follow/FollowedRules.h"
#include "history/History.h"
#include "platform/EdgeLayout.h"
#include "platform/MessageBoxes.h"
#include "watch/EpisodeListModel.h"
#include "watch/EpisodeLoad.h"
#include "watch/WatchSession.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvani {
namespace {

const QString kFollow = QStringLiteral("追剧");
const QString kUnfollow = QStringLiteral("取消追剧");
const QString kFollowed = QStringLiteral("我的追剧");
const QString kEmpty = QStringLiteral("还没有追的剧。\n播放一部剧时，在剧集列表的右键菜单里选“追剧”，"
                                      "或按列表下的“追剧”（Ctrl+Shift+F），它就会出现在这里，有新剧集时会告诉你。");
// The number is filled in from HistoryDatabase::kFollowedLimit when the message is shown, so text
// and limit cannot drift apart.
const QString kTooMany = QStringLiteral("最多追 %1 部剧，请先取消追几部。");
const QKeySequence kFollowKey(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
const QKeySequence kShowKey(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
constexpr int kBarHeight = 24;

// Appends to the layout, so the order of the calls is the order of the buttons down the page.
// Auto-default is off, so that Enter would not press one of them if the page stood in a dialog.
QPushButton* button(QWidget* parent, QLayout* layout, const QString& text, const QString& name)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    made->setAutoDefault(false);
    layout->addWidget(made);
    return made;
}

} // namespace

// The checker and the session are kept by reference and must outlive this object, which the window
// owns. The closing calls of updateFollowAction() and refresh() need the model, the list and the
// row buttons, so they stay last.
FollowedSeriesView::FollowedSeriesView(QWidget* window, QWidget* panel, QAbstractItemView* list, QMenu* menu,
                                       QAction* before, FollowChecker& checker, WatchSession& session)
    : QObject(window), m_checker(checker), m_session(session), m_list(list)
{
    m_follow = new QAction(kFollow, window);
    m_follow->setObjectName(QStringLiteral("FollowSeries"));
    m_follow->setShortcut(kFollowKey);
    m_show = new QAction(kFollowed, window);
    m_show->setObjectName(QStringLiteral("ShowFollowedSeries"));
    m_show->setShortcut(kShowKey);
    m_show->setCheckable(true);
    m_notify = new QAction(QStringLiteral("新剧集通知"), window);
    m_notify->setObjectName(QStringLiteral("NotifyNewEpisodes"));
    m_notify->setCheckable(true);
    // Set before the connection below is made, so the stored choice is not written straight back
    // to the checker.
    m_notify->setChecked(checker.notifies());
    menu->insertAction(before, m_follow);
    menu->insertAction(before, m_show);
    menu->insertAction(before, m_notify);
    connect(m_notify, &QAction::toggled, this, [this](bool on) { m_checker.setNotifies(on); });
    // Their keys work without the menu open.
    window->addAction(m_follow);
    window->addAction(m_show);

    // The two buttons under the list.
    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("FollowBar"));
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(1);
    for (QAction* action : {m_follow, m_show}) {
        auto* tool = new QToolButton(bar);
        tool->setObjectName(action == m_follow ? QStringLiteral("FollowButton") : QStringLiteral("FollowedSeriesButton"));
        // The button takes its text, enabled and checked state from the action, so
        // updateFollowAction() only has to change the action.
        tool->setDefaultAction(action);
        tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        tool->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Out of the Tab chain (box, button, list, player), as the filter's
        // are; their keys reach them.
        tool->setFocusPolicy(Qt::ClickFocus);
        row->addWidget(tool);
    }
    EdgeLayout::of(panel)->addWidget(bar, EdgeLayout::Edge::Bottom);

    // The page lies where the list lies, while it is shown.
    m_page = new QWidget(panel);
    m_page->setObjectName(QStringLiteral("FollowedSeriesPage"));
    // A child widget paints no background by itself; without this the covered episode list would
    // show through the gaps.
    m_page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* heading = new QLabel(kFollowed, m_page);
    heading->setObjectName(QStringLiteral("FollowedSeriesHeading"));
    column->addWidget(heading);
    m_model = new FollowedModel(checker.history(), this);
    m_seriesList = new QListView(m_page);
    m_seriesList->setObjectName(QStringLiteral("FollowedSeriesList"));
    m_seriesList->setAccessibleName(kFollowed);
    m_seriesList->setModel(m_model);
    m_seriesList->setWordWrap(true);
    m_seriesList->setAlternatingRowColors(true);
    m_seriesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_seriesList->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(m_seriesList, 1);
    // A child of the viewport and in no layout, so it is sized by hand: after a model reset and
    // when the viewport is resized.
    m_empty = new QLabel(kEmpty, m_seriesList->viewport());
    m_empty->setObjectName(QStringLiteral("FollowedSeriesEmpty"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    heading->setBuddy(m_seriesList);
    QPushButton* play = button(m_page, column, QStringLiteral("播放"), QStringLiteral("PlayFollowedSeries"));
    QPushButton* unfollow = button(m_page, column, kUnfollow, QStringLiteral("UnfollowSeries"));
    QPushButton* check = button(m_page, column, QStringLiteral("检查更新"), QStringLiteral("CheckFollowedSeries"));
    QPushButton* mark = button(m_page, column, QStringLiteral("标记之前的剧集为已看"), QStringLiteral("MarkEarlierWatched"));
    QPushButton* back = button(m_page, column, QStringLiteral("返回剧集列表"), QStringLiteral("BackToEpisodes"));
    // The back button is left out: it has to work when no series is followed and refresh()
    // disables these four.
    m_rowButtons = {play, unfollow, check, mark};
    m_page->hide();

    connect(m_follow, &QAction::triggered, this, &FollowedSeriesView::toggleFollow);
    // Connected to toggled, not triggered, so that setChecked() from showPage() arrives here just
    // as a click or the shortcut does.
    connect(m_show, &QAction::toggled, this, &FollowedSeriesView::showPage);
    connect(back, &QPushButton::clicked, this, [this] { showPage(false); });
    connect(play, &QPushButton::clicked, this, [this] { playRow(chosenRow()); });
    connect(m_seriesList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) { playRow(at.row()); });
    connect(unfollow, &QPushButton::clicked, this, [this] { m_checker.unfollow(m_model->address(chosenRow())); });
    connect(check, &QPushButton::clicked, this, [this] { m_checker.checkNow(m_model->address(chosenRow())); });
    connect(mark, &QPushButton::clicked, this, [this] {
        const QString address = m_model->address(chosenRow());
        // Within the series playing: the episodes before the one that plays.
        const bool playing = m_session.nowPlaying().series == address;
        // An empty code is passed when the chosen series is not the one playing, as there is then
        // no episode to count back from.
        m_checker.markEarlierWatched(address, playing ? m_session.nowPlaying().code : QString());
        m_session.episodes().watchedChanged();
    });
    connect(&checker, &FollowChecker::followedChanged, this, [this] {
        updateFollowAction();
        refresh();
    });
    connect(&session, &WatchSession::rowsListed, this, &FollowedSeriesView::updateFollowAction);
    // Whatever opens an album (the address box, a notification's 播放) shows its episodes.
    connect(&session, &WatchSession::addressChanged, this, [this] {
        // Without this test each new address would run the closing half of showPage(), which puts
        // the focus in the episode list, even with no page open.
        if (m_show->isChecked())
            showPage(false);
    });
    // albumShown() is empty while a fetch runs, so the action has to be judged again at both ends
    // of a load.
    connect(&session.load(), &EpisodeLoad::fetchStarted, this, &FollowedSeriesView::updateFollowAction);
    connect(&session.load(), &EpisodeLoad::ended, this, &FollowedSeriesView::updateFollowAction);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_empty->setVisible(m_model->rowCount() == 0);
        m_empty->setGeometry(m_seriesList->viewport()->rect());
        // The row buttons act on the current row, so one is chosen whenever there are rows.
        // refresh() moves on to the series chosen before if it finds it.
        if (m_model->rowCount() > 0)
            m_seriesList->setCurrentIndex(m_model->index(0, 0));
    });
    list->installEventFilter(this);
    m_seriesList->installEventFilter(this);
    m_seriesViewport = m_seriesList->viewport();
    m_seriesViewport->installEventFilter(this);
    updateFollowAction();
    refresh();
}

// Empty while a fetch runs or when no episodes are listed, which callers take as nothing to
// follow. toggleFollow() hands this address over together with the listed rows, so the two must
// belong to the same album.
QString FollowedSeriesView::albumShown() const
{
    // The album whose list is shown, as its speed and skips are the album's.
    if (m_session.load().state() == EpisodeLoad::State::Fetching || m_session.episodes().isEmpty())
        return {};
    return m_session.load().address();
}

// With no album the action is disabled and falls back to the text for following; the checker is
// asked only about a real address.
void FollowedSeriesView::updateFollowAction()
{
    const QString album = albumShown();
    m_follow->setEnabled(!album.isEmpty());
    m_follow->setText(!album.isEmpty() && m_checker.isFollowed(album) ? kUnfollow : kFollow);
}

// Goes by what the checker says now, not by the action's text. A false from follow() is reported
// as the limit being reached.
void FollowedSeriesView::toggleFollow()
{
    const QString album = albumShown();
    if (album.isEmpty())
        return;
    if (m_checker.isFollowed(album))
        m_checker.unfollow(album);
    else if (!m_checker.follow(album, m_session.episodes().rows()))
        MessageBoxes::showMessage(kTooMany.arg(HistoryDatabase::kFollowedLimit));
}

// Remembers the choice by address, since rows can shift: a series chosen in row 2 that is in row 3
// afterwards is found there again. If it is gone, the loop changes nothing and the row set on the
// model's reset stays.
void FollowedSeriesView::refresh()
{
    const QString current = m_model->address(chosenRow());
    m_model->refresh();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->address(row) == current)
            m_seriesList->setCurrentIndex(m_model->index(row, 0));
    }
    for (QPushButton* rowButton : m_rowButtons)
        rowButton->setEnabled(m_model->rowCount() > 0);
}

// Returns -1 when the list has no current row; callers pass that on to the model's address().
int FollowedSeriesView::chosenRow() const
{
    const QModelIndex current = m_seriesList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// The work is done only once the action agrees with the argument. With the page closed,
// showPage(true) checks the action, toggled calls showPage(true) again, and that inner call shows
// the page while the outer one returns.
void FollowedSeriesView::showPage(bool shown)
{
    if (m_show->isChecked() != shown) {
        m_show->setChecked(shown); // back here through toggled
        return;
    }
    if (shown) {
        refresh();
        m_page->setGeometry(m_list->geometry());
        m_page->show();
        m_page->raise();
        // Covered, not hidden, so the panel's layout goes on placing it (and
        // the page with it); out of the Tab chain meanwhile.
        m_listFocus = m_list->focusPolicy();
        m_list->setFocusPolicy(Qt::NoFocus);
        m_seriesList->setFocus(Qt::OtherFocusReason);
    } else {
        m_page->hide();
        m_list->setFocusPolicy(m_listFocus);
        m_list->setFocus(Qt::OtherFocusReason);
    }
}

// Does nothing when no followed series matches the row's address.
void FollowedSeriesView::playRow(int row)
{
    const FollowedSeries* entry = m_checker.history().followedSeries(m_model->address(row));
    if (!entry)
        return;
    // The entry points at a record held by the history, so the address is copied and the code
    // worked out before anything below can change that history.
    const QString address = entry->address;
    const QString code = codeToGoOn(*entry, m_checker.history().episodes());
    // Closed before opening, so that the addressChanged handler finds the action already unchecked
    // and does not close the page again.
    showPage(false);
    m_session.openAt(address, code);
}

// Geometry events are only observed and go on to their widget; the keys handled here return true,
// so the list does not act on them as well.
bool FollowedSeriesView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_page->setGeometry(m_list->geometry());
    // The viewport as kept when the list was made: the list may be half torn
    // down when its children's last events come.
    if (watched == m_seriesViewport && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_seriesViewport->rect());
    // Esc is the page's here, not the window's (which cancels a load).
    if (watched == m_seriesList && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Esc as an ordinary key press instead of firing a
        // shortcut; the KeyPress branch below then closes the page.
        event->accept();
        return true;
    }
    if (watched == m_seriesList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            playRow(chosenRow());
            return true;
        }
        if (key == Qt::Key_Escape) {
            showPage(false);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvani
