#pragma once
// Following series from the window: 追剧 / 取消追剧 for the album whose list
// is shown (in the list's menu, as a button under the list, Ctrl+Shift+F),
// and 我的追剧 (the button beside it, Ctrl+Shift+L), a page of the list's
// column: one row per followed series, Enter or a double-click plays it where
// the viewer is, with 取消追剧, 检查更新 and 标记之前的剧集为已看 for the row
// chosen; Esc or 返回剧集列表 goes back to the episodes. It draws what the
// checker keeps and forwards what is chosen.

#include <QObject>

#include <vector>

class QAbstractItemView;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QWidget;

namespace korvani {

class FollowChecker;
class FollowedModel;
class WatchSession;

class FollowedSeriesView : public QObject {
    Q_OBJECT
public:
    // The buttons go under `list` in `panel`; the actions into `menu` before
    // `before`; the keys are `window`'s.
    FollowedSeriesView(QWidget* window, QWidget* panel, QAbstractItemView* list, QMenu* menu, QAction* before,
                       FollowChecker& checker, WatchSession& session);

    QAction* followAction() const { return m_follow; }
    QAction* showAction() const { return m_show; }
    QAction* notifyAction() const { return m_notify; }
    QWidget* page() const { return m_page; }
    QListView* seriesList() const { return m_seriesList; }
    FollowedModel& model() const { return *m_model; }

    // 我的追剧 shown over the episodes (or the episodes again).
    void showPage(bool shown);
    // Plays the followed series at `row` where the viewer is.
    void playRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateFollowAction();
    void toggleFollow();
    void refresh();
    int chosenRow() const;
    QString albumShown() const;

    FollowChecker& m_checker;
    WatchSession& m_session;
    QAbstractItemView* m_list;
    QAction* m_follow;
    QAction* m_show;
    QAction* m_notify;
    QWidget* m_page;
    QListView* m_seriesList;
    QWidget* m_seriesViewport = nullptr; // the list's, kept: see eventFilter()
    QLabel* m_empty;
    FollowedModel* m_model;
    std::vector<QPushButton*> m_rowButtons; // enabled with a row chosen
    Qt::FocusPolicy m_listFocus = Qt::StrongFocus;
};

} // namespace korvani
