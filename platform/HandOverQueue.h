#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace korvani {

// What the window does with addresses from outside. The verdict is given at
// once (handOverRefusal, answered on the socket); an accepted address then waits
// its turn: for the start-up steps to end, and for every box to close, as
// each box runs an event loop of its own. Only the newest waiting one plays;
// older ones are dropped. A refusal shows in one box at a time; while a box
// is open, refusals are only logged (by the socket's end).
class HandOverQueue : public QObject {
    Q_OBJECT
public:
    explicit HandOverQueue(QObject* parent = nullptr);

    void startUpEnded();
    void take(const QString& address);
    void refuse(const QString& reason);

Q_SIGNALS:
    void play(const QString& address);

private:
    void playWhenFree();
    void showRefusal();

    bool m_startUpEnded = false;
    std::optional<QString> m_waiting;
    QTimer m_turn;
    std::optional<QString> m_refusal; // to be shown, or shown now
};

} // namespace korvani
