#pragma once
// The program's objects, built in one place and handed to those that use
// them: the history, the viewing session (with the filter that tells it
// someone is there), the desktop's media controls, the hand-over socket with its queue, the
// start-up and the window that draws them all. Built in that order and torn
// down in the reverse, so that each outlives whatever uses it. Not a widget:
// the window is one of its parts, and tests build the whole without showing it.

#include <QObject>
#include <QString>

#include <memory>

class QLockFile;

namespace korvani {

class FetchAhead;
class FollowChecker;
class NewEpisodeNotifier;
class HandOverQueue;
class History;
class MainWindow;
class MprisService;
class RunningWindowServer;
class StartupSequence;
class WatchSession;
class WindowActivation;

class Program : public QObject {
    Q_OBJECT
public:
    // Where the history and the playback settings are kept.
    struct Files {
        QString history;
        QString settings;
        static Files standard(); // in the user's data and configuration folders
    };

    // `windowLock`: this process's claim on the window (none: it receives
    // no addresses from outside).
    Program(std::unique_ptr<QLockFile> windowLock, const Files& files = Files::standard());
    ~Program() override;

    // Shows the window (its show-time steps began when it was built); the
    // media controls go on the session bus once it is on the screen.
    void show();

    WatchSession& session() const { return *m_session; }
    MainWindow& window() const { return *m_window; }
    MprisService& mediaControls() const { return *m_mediaControls; }
    StartupSequence& startup() const { return *m_startup; }
    FollowChecker& followed() const { return *m_followed; }
    NewEpisodeNotifier& notifier() const { return *m_notifier; }

private:
    std::unique_ptr<History> m_history;
    std::unique_ptr<WatchSession> m_session;
    std::unique_ptr<MprisService> m_mediaControls;
    std::unique_ptr<RunningWindowServer> m_handOvers;
    std::unique_ptr<HandOverQueue> m_handOverQueue;
    std::unique_ptr<FetchAhead> m_updatePage;
    std::unique_ptr<StartupSequence> m_startup;
    std::unique_ptr<FollowChecker> m_followed;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowActivation> m_activation;
    std::unique_ptr<NewEpisodeNotifier> m_notifier;
};

} // namespace korvani
