#pragma once

#include <QLockFile>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvani {

// How a launch that reached a running window ends: its exit status, and the
// line it says on standard error first (none when the window took it).
struct HandOverEnd {
    int status = 0;
    QString message;
};

// Hands the launch's argument (one address, or nothing to only raise the
// window) to the running window; none when no window answers, and this
// launch is to become the window.
std::optional<HandOverEnd> handOverIfWindowRuns(const QStringList& arguments);
// Says the end's message and gives its status, for main() to return.
int finishHandOver(const HandOverEnd& end);

struct WindowClaim {
    std::optional<HandOverEnd> handedOver; // the running window answered this launch
    std::unique_ptr<QLockFile> lock;       // held for its life by the process that shows the window
};

// Decided before Qt starts, so that a second launch costs milliseconds: the
// first process claims the window; a later one hands its argument over. When no window can be
// reached this process shows a window of its own, unclaimed.
WindowClaim claimWindowOrHandOver(const QStringList& arguments);

// The arguments after the program's name, before the application object
// exists to parse them.
QStringList rawArguments(int argc, char** argv);

} // namespace korvani
