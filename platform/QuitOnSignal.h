#pragma once

#include <QObject>

class QSocketNotifier;

namespace korvani {

// Ends the program the way its close box does when the session asks it to
// (SIGTERM, SIGINT, SIGHUP): every window closes, a message box that is open
// included, and the event loop quits with exit code 0.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    void quitNow();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace korvani
