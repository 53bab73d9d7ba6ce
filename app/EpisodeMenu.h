#pragma once
// The episode list's context menu: the row under the pointer marked watched
// or not, auto-next, 继续观看, hiding watched rows, one row per episode, the
// playing row, the history cleared, and quitting. The menu only offers; the window forwards
// what is chosen to the session.

#include <QMenu>

#include <optional>

namespace korvani {

class EpisodeMenu : public QMenu {
    Q_OBJECT
public:
    // `download` and `quit` are the window's own actions (from its design).
    EpisodeMenu(QAction* download, QAction* quit, bool autoNext, QWidget* parent);

    QAction* autoNextAction() const { return m_autoNext; }
    QAction* continueAction() const { return m_continue; }
    QAction* clearHistoryAction() const { return m_clearHistory; }
    QAction* hideWatchedAction() const { return m_hideWatched; }
    QAction* oneRowPerEpisodeAction() const { return m_oneRowPerEpisode; }
    QAction* jumpToPlayingAction() const { return m_jumpToPlaying; }

    // Opens at `globalPosition` for the album's row `row` (none: no row
    // under the pointer): `watched` to its end or not, `seen` (begun) at all.
    void popupFor(const QPoint& globalPosition, std::optional<int> row, bool watched, bool seen);

Q_SIGNALS:
    void markWatchedRequested(int row, bool watched);

private:
    QAction* m_markWatched;
    QAction* m_markUnwatched;
    QAction* m_autoNext;
    QAction* m_continue;
    QAction* m_hideWatched;
    QAction* m_oneRowPerEpisode;
    QAction* m_jumpToPlaying;
    QAction* m_clearHistory;
    std::optional<int> m_row; // the row the menu was opened for
};

} // namespace korvani
