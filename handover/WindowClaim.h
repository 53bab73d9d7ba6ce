#pragma once

#include <QLockFile>
#include <QStringList>

#include <memory>

namespace korvani {

struct WindowClaim {
    bool handedOver = false;         // the running window answered this launch
    QString refusal;                 // why it refused the address; empty when it took it
    std::unique_ptr<QLockFile> lock; // held for its life by the process that shows the window
};

// Decided before Qt starts, so that a second launch costs milliseconds: the
// first process claims the window; a later one hands its argument (one
// address, or nothing to only raise the window) to it. When no window can be
// reached this process shows a window of its own, unclaimed.
WindowClaim claimWindowOrHandOver(const QStringList& arguments);

// The arguments after the program's name, before the application object
// exists to parse them.
QStringList rawArguments(int argc, char** argv);

} // namespace korvani
