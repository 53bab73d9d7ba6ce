#include "app/EpisodeFinder.h"

#include "platform/EdgeLayout.h"
#include "watch/EpisodeFilterModel.h"
#include "watch/EpisodeListModel.h"
#include "watch/WatchSession.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

namespace korvani {
namespace {

const QString kPlaceholder = QStringLiteral("筛选剧集");
const QString kNothingMatches = QStringLiteral("没有符合的剧集");
const QString kHideWatchedShort = QStringLiteral("隐藏已看");
const QKeySequence kFind(Qt::CTRL | Qt::Key_F);
constexpr int kBarHeight = 24;

} // namespace

EpisodeFinder::EpisodeFinder(QWidget* window, QWidget* panel, QAbstractItemView* list, QAction* hideWatched,
                             WatchSession* session)
    : QObject(window), m_list(list), m_hideWatched(hideWatched), m_session(session)
{
    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("EpisodeFilterBar"));
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(1);
    m_field = new QLineEdit(bar);
    m_field->setObjectName(QStringLiteral("EpisodeFilter"));
    m_field->setPlaceholderText(kPlaceholder);
    m_field->setAccessibleName(kPlaceholder);
    // The clear button shows only over text; made once there is some, since
    // making it loads the style's icon, which the window's start need not wait for.
    connect(m_field, &QLineEdit::textChanged, m_field, [field = m_field] {
        if (!field->isClearButtonEnabled())
            field->setClearButtonEnabled(true);
    });
    m_hideButton = new QToolButton(bar);
    m_hideButton->setObjectName(QStringLiteral("HideWatchedButton"));
    // Shares the action's state, not its text: a default action would
    // rename the button after the menu's longer label at its first change.
    m_hideButton->setCheckable(true);
    m_hideButton->setChecked(hideWatched->isChecked());
    m_hideButton->setText(kHideWatchedShort);
    m_hideButton->setToolTip(hideWatched->text());
    m_hideButton->setAccessibleName(hideWatched->text());
    connect(m_hideButton, &QToolButton::toggled, hideWatched, &QAction::setChecked);
    connect(hideWatched, &QAction::toggled, m_hideButton, &QToolButton::setChecked);
    m_hideButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Out of the Tab chain (box, button, list, player); Ctrl+F reaches the field.
    m_field->setFocusPolicy(Qt::ClickFocus);
    m_hideButton->setFocusPolicy(Qt::ClickFocus);
    row->addWidget(m_field, 1);
    row->addWidget(m_hideButton);
    EdgeLayout::of(panel)->insertWidget(0, bar, EdgeLayout::Edge::Top);

    m_viewport = list->viewport();
    m_hint = new QLabel(kNothingMatches, m_viewport);
    m_hint->setObjectName(QStringLiteral("NothingMatchesHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->hide();
    m_viewport->installEventFilter(this);

    connect(m_field, &QLineEdit::textChanged, this, &EpisodeFinder::applyFilter);
    connect(hideWatched, &QAction::toggled, this, &EpisodeFinder::applyFilter);
    connect(&session->shownEpisodes(), &QAbstractItemModel::modelReset, this, &EpisodeFinder::showResult);
    auto* find = new QShortcut(kFind, window);
    find->setObjectName(QStringLiteral("FindEpisodeShortcut"));
    connect(find, &QShortcut::activated, this, [this] {
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->selectAll();
    });
    // Esc belongs to the field while it has the focus: it does not cancel a load there.
    m_field->installEventFilter(this);
}

bool EpisodeFinder::eventFilter(QObject* watched, QEvent* event)
{
    // Esc arrives twice: as a ShortcutOverride, which is accepted so that no shortcut takes the
    // key, and then as the KeyPress that does the work. Esc with a modifier is left to the field.
    if (watched == m_field && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            // Clearing emits textChanged, so the filter is lifted before the list gets the focus.
            m_field->clear();
            m_list->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }
    // Compared, never asked: the list may be half destroyed when its viewport's last events come.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        placeHint();
    return QObject::eventFilter(watched, event);
}

void EpisodeFinder::applyFilter()
{
    // Both controls are read each time, so whichever one changed, the session gets the complete
    // filter.
    m_session->setFilter(m_field->text(), m_hideWatched->isChecked());
}

void EpisodeFinder::showResult()
{
    const EpisodeFilterModel& shown = m_session->shownEpisodes();
    // The hint blames the filter, so it needs one in force and an album with rows: 0 of 40
    // episodes shown brings it up, an empty album does not.
    m_hint->setVisible(shown.isFiltering() && shown.rowCount() == 0 && m_session->episodes().rowCount() > 0);
    placeHint();
    // With nothing playing, the selection is left as it is.
    if (const std::optional<int> playing = m_session->playingRow())
        selectRow(*playing);
}

void EpisodeFinder::selectRow(int albumRow)
{
    // A row the filter leaves out is chosen unseen: nothing else looks chosen.
    const EpisodeFilterModel& shown = m_session->shownEpisodes();
    const std::optional<int> row = shownRowOf(albumRow);
    if (!row) {
        m_list->selectionModel()->clearSelection();
        return;
    }
    m_list->selectionModel()->setCurrentIndex(shown.index(*row, EpisodeListModel::TitleColumn),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::optional<int> EpisodeFinder::shownRowOf(int albumRow) const
{
    // A row repeating an earlier row's code, left out, is shown by that row:
    // the same episode.
    const EpisodeFilterModel& shown = m_session->shownEpisodes();
    if (const std::optional<int> row = shown.shownRow(albumRow))
        return row;
    if (albumRow < 0 || albumRow >= m_session->episodes().rowCount())
        return std::nullopt;
    return shown.shownRow(static_cast<int>(m_session->episodes().rows().episodeRow(albumRow)));
}

void EpisodeFinder::jumpToPlaying()
{
    const std::optional<int> playing = m_session->playingRow();
    if (!playing)
        return;
    if (!shownRowOf(*playing)) {
        const QSignalBlocker quietField(m_field);
        const QSignalBlocker quietToggle(m_hideWatched);
        m_field->clear();
        m_hideWatched->setChecked(false);
        applyFilter();
    }
    showResult();
    if (const std::optional<int> row = shownRowOf(*playing))
        m_list->scrollTo(m_session->shownEpisodes().index(*row, EpisodeListModel::TitleColumn),
                         QAbstractItemView::PositionAtCenter);
}

void EpisodeFinder::placeHint()
{
    // Leaves a margin of 4 pixels on each side: a viewport of 130 by 200 gives a hint of 122 by
    // 192.
    m_hint->setGeometry(m_viewport->rect().adjusted(4, 4, -4, -4));
}

} // namespace korvani
