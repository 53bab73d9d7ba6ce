/*
 * Forwards calls to the parts of one MainWindow and keeps nothing but a reference to it. The load,
 * the list model, the progress and the history are reached through the session, the actions
 * through the episode menu, and the rest straight from the window's members. Pointers are followed
 * afresh on each call, so the wrapper must not outlive its window, and an accessor that returns a
 * reference needs its object to exist already.
 */
#pragma once
// The tests' one way into the window beyond what any user sees: its
// controls, the objects behind them, and the handlers that are otherwise
// private. Only tests include this.

#include "app/ChannelBrowser.h"
#include "app/EpisodeFinder.h"
#include "app/EpisodeMenu.h"
#include "app/FollowedSeriesView.h"
#include "app/MainWindow.h"
#include "app/PlaybackWatcher.h"
#include "app/RefusalBar.h"
#include "app/StartupSequence.h"
#include "history/EpisodeProgress.h"
#include "history/History.h"
#include "ui_MainWindow.h"
#include "watch/EpisodeFilterModel.h"
#include "watch/EpisodeListModel.h"
#include "watch/EpisodeLoad.h"
#include "watch/WatchSession.h"

#include <QMenu>

namespace korvani::test {

class WindowAccess {
public:
    explicit WindowAccess(MainWindow& window) : m_window(window) {}

    // The const covers the wrapper alone: a const WindowAccess still hands out controls that a
    // test can change.
    Ui::MainWindow& ui() const { return *m_window.m_ui; }
    EpisodeMenu* episodeMenu() const { return m_window.m_episodeMenu; }
    EpisodeFinder& finder() const { return *m_window.m_finder; }
    WatchSession& session() const { return *m_window.m_session; }
    EpisodeLoad& load() const { return session().load(); }
    EpisodeListModel& episodes() const { return session().episodes(); }
    StartupSequence& startup() const { return *m_window.m_startup; }
    PlaybackWatcher& watcher() const { return *m_window.m_playbackWatcher; }
    EpisodeProgress& progress() const { return session().progress(); }
    History& history() const { return session().history(); }
    ChannelBrowser& channels() const { return *m_window.m_channels; }
    RefusalBar* refusalBar() const { return m_window.m_refusalBar; }
    FollowedSeriesView& followed() const { return *m_window.m_followed; }
    // This and the other action accessors go through the menu pointer unchecked, so the menu must
    // have been made.
    QAction* autoNextAction() const { return m_window.m_episodeMenu->autoNextAction(); }
    QAction* continueAction() const { return m_window.m_episodeMenu->continueAction(); }
    QAction* clearHistoryAction() const { return m_window.m_episodeMenu->clearHistoryAction(); }
    QAction* hideWatchedAction() const { return m_window.m_episodeMenu->hideWatchedAction(); }
    QAction* jumpToPlayingAction() const { return m_window.m_episodeMenu->jumpToPlayingAction(); }

    void playSelectedRow() const { m_window.playSelectedRow(); }
    // The caller's own `cancel` is passed on by reference, so a test can read what the handler set
    // there.
    void openRequestedWindow(QObject* sender, bool& cancel, const QString& url) const
    {
        m_window.m_channels->openRequestedWindow(sender, cancel, url);
    }

private:
    MainWindow& m_window;
};

} // namespace korvani::test
