#pragma once
// Finding an episode in a long list: a filter field above the list (Ctrl+F;
// Esc clears it and gives the list the focus back) with a toggle that hides
// the watched rows, a hint over the list when nothing matches, and the
// playing row brought into view. The rows shown are the session's choice;
// this draws them and keeps the playing row selected when it is shown.

#include <QObject>

#include <optional>

class QAbstractItemView;
class QAction;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace korvani {

class WatchSession;

class EpisodeFinder : public QObject {
    Q_OBJECT
public:
    // The field goes at the top of `panel`, over `list`; `hideWatched` is
    // the menu's toggle, which the button beside the field shares.
    EpisodeFinder(QWidget* window, QWidget* panel, QAbstractItemView* list, QAction* hideWatched, WatchSession* session);

    QLineEdit* field() const { return m_field; }

    // The playing row, selected and scrolled to; a filter that hides it goes.
    void jumpToPlaying();
    // After the list's rows or the filter changed: the playing row selected
    // when it is shown, and the hint when nothing is.
    void showResult();
    // The album's row `albumRow` selected in the list, or nothing when the
    // filter leaves it out.
    void selectRow(int albumRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();
    void placeHint();
    std::optional<int> shownRowOf(int albumRow) const;

    QAbstractItemView* m_list;
    QWidget* m_viewport; // the list's, where the hint lies
    QAction* m_hideWatched;
    WatchSession* m_session;
    QLineEdit* m_field;
    QToolButton* m_hideButton;
    QLabel* m_hint;
};

} // namespace korvani
