#pragma once

namespace korvani {

class HandOverQueue;
class MainWindow;
class RunningWindowServer;
class WindowActivation;

// From the first event loop on (a start-up box's included), each address
// from outside is checked, answered and queued.
void queueHandOvers(RunningWindowServer& server, HandOverQueue& queue);

// Where addresses from outside go in the window, once it exists (the socket
// feeds the queue from the start): a refusal to the bar over the episode
// list; a taken address, in its turn, brings the window to the front (with
// its launch's token) and opens in the viewing session. Hand-overs play once
// the start-up steps (and the command line's load) are done.
void routeHandOvers(RunningWindowServer& server, HandOverQueue& queue, MainWindow& window, WindowActivation& activation);

} // namespace korvani
