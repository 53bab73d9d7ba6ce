/*
 * Joins the hand-over server, the queue, the window and the viewing session by signals, in two
 * stages: server to queue first, which needs no window, then the queue's results onward.
 */
#include "program/HandOverRoutes.h"

#include "app/MainWindow.h"
#include "handover/HandOverQueue.h"
#include "handover/RunningWindowServer.h"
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

void routeHandOvers(RunningWindowServer& server, HandOverQueue& queue, WatchSession& session, MainWindow& window,
                    WindowActivation& activation)
{
    // The lambdas hold `activation` by reference, and their connections end with `window`, not
    // with it, so it must exist whenever one of these signals fires.
    QObject::connect(&server, &RunningWindowServer::activationTokenReceived, &window,
                     [&activation](const ActivationToken& token) { activation.keepToken(token); });
    QObject::connect(&server, &RunningWindowServer::raiseRequested, &window, [&activation] { activation.bringToFront(); });
    QObject::connect(&queue, &HandOverQueue::refused, &window, &MainWindow::showRefusal);
    // Direct connections run in the order they were made, so the window is brought forward before
    // the session opens the address.
    QObject::connect(&queue, &HandOverQueue::play, &window, [&activation] { activation.bringToFront(); });
    QObject::connect(&queue, &HandOverQueue::play, &session, &WatchSession::open);
}

} // namespace korvani
