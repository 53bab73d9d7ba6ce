#pragma once
// Whether someone is at the window: every key pressed and every click in any
// of the program's windows (the player's page and the full-screen video
// included) tells the session, so that episodes no longer count as
// unattended.

#include <QObject>

namespace korvani {

class WatchSession;

class ViewerPresence : public QObject {
    Q_OBJECT
public:
    // Watches the whole application for as long as it lives.
    explicit ViewerPresence(WatchSession* session);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WatchSession* m_session;
};

} // namespace korvani
