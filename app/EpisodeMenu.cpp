/*
 * Builds the menu once, in a fixed order, and reopens it for whichever row it is given. Opening
 * stores that row and enables the marks that apply to it; choosing a mark later emits the stored
 * row with true or false. The other entries have no handler here and are reached through the
 * accessors.
 */
#include "app/EpisodeMenu.h"

namespace korvani {
namespace {

const QKeySequence kContinueWatching(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
const QKeySequence kJumpToPlaying(Qt::CTRL | Qt::Key_J);

QAction* addNamed(QMenu* menu, const QString& text, const QString& objectName)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    return action;
}

} // namespace

// The parent must not be null, since it also receives two of the actions. Adding the two passed-in
// actions does not take ownership of them.
EpisodeMenu::EpisodeMenu(QAction* download, QAction* quit, bool autoNext, QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("PopupMenu1"));
    addAction(download);
    m_markWatched = addNamed(this, QStringLiteral("标记为已看"), QStringLiteral("MarkWatched"));
    m_markUnwatched = addNamed(this, QStringLiteral("标记为未看"), QStringLiteral("MarkUnwatched"));
    addSeparator()->setObjectName(QStringLiteral("N2"));
    m_autoNext = addNamed(this, QStringLiteral("自动播放下一集"), QStringLiteral("N4"));
    m_autoNext->setCheckable(true);
    m_autoNext->setChecked(autoNext);
    m_continue = addNamed(this, QStringLiteral("继续观看"), QStringLiteral("N5"));
    m_continue->setShortcut(kContinueWatching);
    m_hideWatched = addNamed(this, QStringLiteral("隐藏已看剧集"), QStringLiteral("HideWatched"));
    m_hideWatched->setCheckable(true);
    m_oneRowPerEpisode = addNamed(this, QStringLiteral("每集只列一行"), QStringLiteral("OneRowPerEpisode"));
    m_oneRowPerEpisode->setCheckable(true);
    m_jumpToPlaying = addNamed(this, QStringLiteral("跳到正在播放"), QStringLiteral("JumpToPlaying"));
    m_jumpToPlaying->setShortcut(kJumpToPlaying);
    m_clearHistory = addNamed(this, QStringLiteral("清除观看记录"), QStringLiteral("N6"));
    addSeparator()->setObjectName(QStringLiteral("N7"));
    addAction(quit);
    // Their keys work without the menu open.
    parent->addAction(m_continue);
    parent->addAction(m_jumpToPlaying);

    connect(m_markWatched, &QAction::triggered, this, [this] {
        if (m_row)
            Q_EMIT markWatchedRequested(*m_row, true);
    });
    connect(m_markUnwatched, &QAction::triggered, this, [this] {
        if (m_row)
            Q_EMIT markWatchedRequested(*m_row, false);
    });
}

void EpisodeMenu::popupFor(const QPoint& globalPosition, std::optional<int> row, bool watched, bool seen)
{
    // Stored first, because popup returns at once and the choice arrives later, in the triggered
    // handlers.
    m_row = row;
    // A row begun but not finished (watched false, seen true) can be marked either way; without a
    // row both marks are disabled.
    m_markWatched->setEnabled(row && !watched);
    m_markUnwatched->setEnabled(row && seen);
    popup(globalPosition);
}

} // namespace korvani
