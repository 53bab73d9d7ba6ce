#pragma once
// The card over the player's lower right corner that announces what plays
// next: 下一集：TITLE with 立即播放 and 取消 in an episode's last seconds, or,
// after a run of unattended episodes, 还在看吗？ with 继续播放. A widget of
// the window, not of the page: the page can neither see nor press it. It
// draws what the session's upNext says and forwards the buttons.

#include "app/OverVideo.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace korvani {

class WatchSession;

class UpNextCard : public QFrame {
    Q_OBJECT
public:
    static const QString kNextPrefix;     // "下一集："
    static const QString kStillWatching;  // "还在看吗？"

    // Over `pane`, a sibling of it, following `session`.
    UpNextCard(QWidget* pane, WatchSession* session);

    // Over the window showing the video (full screen, the small window),
    // scaled to it; back over the pane with nullptr.
    void showOver(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void place();

    OverVideo m_over;
    WatchSession* m_session;
    QLabel* m_text;
    QPushButton* m_play;
    QPushButton* m_cancel;
};

} // namespace korvani
