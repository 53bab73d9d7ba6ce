#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvani {

// Ends the program the way its close box does when the session asks it to
// (SIGTERM, SIGINT, SIGHUP): every window closes, a message box that is open
// included, and the event loop quits with exit code 0.
//
// A signal can arrive before the main event loop runs, while a box of the
// show-time tasks runs a loop of its own. That loop ends, no further box is
// shown (MessageBoxes asks quitRequested()), and exec() returns at once.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

    // Runs the main event loop, unless a quit came before it could start.
    static int exec();

    // Whether the session has asked the program to end, while a QuitOnSignal lives.
    static bool quitRequested();
    // Ends the program as a signal does: for other ways out that are the
    // session's (the desktop's media controls).
    static void quitProgram();

private:
    void quitNow();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace korvani
