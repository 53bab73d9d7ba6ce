#pragma once

namespace korvani {

class HandOverQueue;
class MainWindow;
class RunningWindowServer;
class WatchSession;
class WindowActivation;

// From the first event loop on (a start-up box's included), each address
// from outside is checked, answered and queued.
void queueHandOvers(RunningWindowServer& server, HandOverQueue& queue);

// Where addresses from outside go once the window exists (the socket feeds
// the queue from the start): a refusal to the window, which shows it beside
// the episode list; a taken address, in its turn, brings the window to the
// front (with its launch's token) and opens in the viewing session.
void routeHandOvers(RunningWindowServer& server, HandOverQueue& queue, WatchSession& session, MainWindow& window,
                    WindowActivation& activation);

} // namespace korvani
