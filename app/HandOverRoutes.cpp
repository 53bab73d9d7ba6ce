/*
 * Only connects signals and keeps no state. The work is split in two so the first half needs no
 * window: there the server's signals feed the queue. The second half joins the queue's signals to
 * the window's refusal bar, its session and its activation.
 */
#include "app/HandOverRoutes.h"

#include "app/MainWindow.h"
#include "app/RefusalBar.h"
#include "handover/RunningWindowServer.h"
#include "platform/HandOverQueue.h"
#include "platform/WindowActivation.h"
#include "watch/AddressVerdict.h"
#include "watch/WatchSession.h"

namespace korvani {

void queueHandOvers(RunningWindowServer& server, HandOverQueue& queue)
{
    server.setAddressCheck(&handOverRefusal);
    QObject::connect(&server, &RunningWindowServer::addressHandedOver, &queue, &HandOverQueue::take);
    QObject::connect(&server, &RunningWindowServer::addressRefused, &queue, &HandOverQueue::refuse);
}

void routeHandOvers(RunningWindowServer& server, HandOverQueue& queue, MainWindow& window, WindowActivation& activation)
{
    QObject::connect(&window, &MainWindow::showTasksEnded, &queue, &HandOverQueue::startUpEnded);
    // The window is the connection's context, so the lambda goes with it; the activation is held
    // by reference and must last as long.
    QObject::connect(&server, &RunningWindowServer::activationTokenReceived, &window,
                     [&activation](const ActivationToken& token) { activation.keepToken(token); });
    QObject::connect(&server, &RunningWindowServer::raiseRequested, &window, [&activation] { activation.bringToFront(); });
    QObject::connect(&queue, &HandOverQueue::refused, window.refusalBar(), &RefusalBar::showRefusal);
    // Connected before the session's slot: slots run in connection order, so the window comes
    // forward first.
    QObject::connect(&queue, &HandOverQueue::play, &window, [&activation] { activation.bringToFront(); });
    QObject::connect(&queue, &HandOverQueue::play, &window.session(), &WatchSession::open);
}

} // namespace korvani
