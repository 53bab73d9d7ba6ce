#pragma once
// What the episode menu offers for watching a series at one's own pace, and
// their keys, which work without the menu open: the 播放速度 submenu (also
// Ctrl+] faster, Ctrl+[ slower, Ctrl+\ normal), 片头到此结束 and 片尾从此开始
// (Ctrl+Shift+I, Ctrl+Shift+E) with the places set, 清除片头片尾, and whether
// to ask 还在看吗？ after unattended episodes. Each is one of the session's
// ways in; the texts and checks follow the playing series.

#include <QObject>

#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace korvani {

class WatchSession;

class SeriesPaceActions : public QObject {
    Q_OBJECT
public:
    // Into `menu` before `before`; the keys are `window`'s.
    SeriesPaceActions(QMenu* menu, QAction* before, QWidget* window, WatchSession* session);

    QMenu* speedMenu() const { return m_speedMenu; }
    QAction* introAction() const { return m_intro; }
    QAction* outroAction() const { return m_outro; }

private:
    void follow();

    WatchSession* m_session;
    QMenu* m_speedMenu;
    QActionGroup* m_speeds;
    std::vector<QAction*> m_keyed; // faster, slower, normal: enabled while an episode plays
    QAction* m_intro;
    QAction* m_outro;
    QAction* m_clearMarks;
    QAction* m_askStillWatching;
};

} // namespace korvani
