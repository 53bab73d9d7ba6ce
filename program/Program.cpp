#include "program/Program.h"

#include "app/MainWindow.h"
#include "app/ShowTimeSteps.h"
#include "app/StartupSequence.h"
#include "app/ViewerPresence.h"
#include "follow/FollowChecker.h"
#include "follow/FollowSettings.h"
#include "follow/NewEpisodeNotifier.h"
#include "handover/HandOverQueue.h"
#include "handover/RunningWindowServer.h"
#include "history/EpisodeProgress.h"
#include "history/History.h"
#include "mpris/MprisService.h"
#include "platform/ExceptionHandler.h"
#include "platform/MessageBoxes.h"
#include "platform/QuitOnSignal.h"
#include "platform/WindowActivation.h"
#include "program/HandOverRoutes.h"
#include "watch/EpisodeLoad.h"
#include "watch/PlaybackSettings.h"
#include "watch/WatchSession.h"
#include "web/FetchAhead.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QLockFile>
#include <QTimer>

namespace korvani {

Program::Files Program::Files::standard()
{
    return {History::defaultPath(), PlaybackSettings::defaultPath()};
}

Program::Program(std::unique_ptr<QLockFile> windowLock, const Files& files)
    : m_history(std::make_unique<History>(files.history)),
      m_session(std::make_unique<WatchSession>(*m_history, files.settings)),
      m_mediaControls(std::make_unique<MprisService>(*m_session)),
      m_handOvers(std::make_unique<RunningWindowServer>(std::move(windowLock))),
      m_handOverQueue(std::make_unique<HandOverQueue>()),
      m_updatePage(std::make_unique<FetchAhead>()),
      m_startup(std::make_unique<StartupSequence>()),
      m_followed(std::make_unique<FollowChecker>(*m_history, FollowSettings(files.settings)))
{
    new ViewerPresence(m_session.get());
    queueHandOvers(*m_handOvers, *m_handOverQueue);
    holdWhileBoxesOpen(*m_handOverQueue);
    // Hand-overs play once the start-up steps (and the command line's load) are done.
    connect(m_startup.get(), &StartupSequence::ended, m_handOverQueue.get(), &HandOverQueue::startUpEnded);
    connect(m_mediaControls.get(), &MprisService::addressOffered, m_handOverQueue.get(), &HandOverQueue::take);
    // Asked of the desktop, the program ends as it does on SIGTERM: every
    // window, a box included, and the event loop.
    connect(m_mediaControls.get(), &MprisService::quitRequested, this, &QuitOnSignal::quitProgram);
    // Followed series are checked once the start-up is over, and never
    // while a load of the viewer's runs.
    connect(m_startup.get(), &StartupSequence::ended, m_followed.get(), &FollowChecker::startUpEnded);
    connect(&m_session->load(), &EpisodeLoad::fetchStarted, m_followed.get(),
            [this] { m_followed->setLoadRunning(true); });
    connect(&m_session->load(), &EpisodeLoad::ended, m_followed.get(), [this] { m_followed->setLoadRunning(false); });
    // The show-time steps' pages are fetched while the web engine starts.
    fetchAheadOfShowTime(*m_updatePage, m_session->load());

    m_window = std::make_unique<MainWindow>(*m_session, *m_startup, *m_updatePage, *m_followed);
    m_activation = std::make_unique<WindowActivation>(m_window.get());
    routeHandOvers(*m_handOvers, *m_handOverQueue, *m_session, *m_window, *m_activation);
    connect(m_mediaControls.get(), &MprisService::raiseRequested, m_window.get(),
            [this] { m_activation->bringToFront(); });

    // New episodes of a followed series go to the desktop (新剧集通知);
    // 播放 there raises the window with the desktop's token and plays the
    // first of them.
    m_notifier = std::make_unique<NewEpisodeNotifier>(QDBusConnection::sessionBus());
    connect(m_followed.get(), &FollowChecker::newEpisodes, m_notifier.get(),
            [this](const QString& album, const QString& name, const QList<EpisodeRow>& rows) {
                if (m_followed->notifies())
                    m_notifier->announce(album, name, rows);
            });
    connect(m_notifier.get(), &NewEpisodeNotifier::playRequested, m_window.get(),
            [this](const QString& album, const QString& code, const QString& token) {
                ActivationToken activation;
                (QGuiApplication::platformName() == QStringLiteral("wayland") ? activation.wayland : activation.x11) =
                    token;
                m_activation->keepToken(activation);
                m_activation->bringToFront();
                m_session->openAt(album, code);
            });

    // The show-time steps begin now, before the window shows; their boxes
    // wait until it is on the screen.
    guarded([this] { m_startup->run(); });
}

Program::~Program()
{
    // The playing episode's place is saved while the panes still stand.
    m_session->progress().stop();
}

void Program::show()
{
    // What the fetch thread has already brought (the update page, the
    // album) reaches its steps now, so that their navigations go out before
    // the window shows; nothing waits for a fetch still under way.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    m_window->show();
    // The session bus's connection waits until the window is on the screen.
    QTimer::singleShot(0, m_mediaControls.get(),
                       [this] { m_mediaControls->registerOn(QDBusConnection::sessionBus()); });
}

} // namespace korvani
