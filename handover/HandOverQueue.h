#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace korvani {

// What the window does with addresses from outside. The verdict is given at
// once (handOverRefusal, answered on the socket); an accepted address then waits
// its turn: for the start-up steps to end, and for every box of the window's
// own to close, as each box runs an event loop of its own (the window says
// which are open through `boxesOpen`, and calls boxesClosed()). Only the newest
// waiting one plays; older ones are dropped. A refusal opens no box and
// waits for nothing: it is only reported, for the window to show beside the
// list, so that a bad link never holds a good one behind it.
class HandOverQueue : public QObject {
    Q_OBJECT
public:
    // Whether any box of the window is open now; none are when not set.
    using BoxesOpen = std::function<bool()>;

    explicit HandOverQueue(QObject* parent = nullptr);

    void setBoxesOpen(BoxesOpen boxesOpen) { m_boxesOpen = std::move(boxesOpen); }
    void startUpEnded();
    void boxesClosed();
    void take(const QString& address);
    void refuse(const QString& reason);

Q_SIGNALS:
    void play(const QString& address);
    void refused(const QString& reason);

private:
    void playWhenFree();

    BoxesOpen m_boxesOpen;
    bool m_startUpEnded = false;
    std::optional<QString> m_waiting;
    QTimer m_turn;
};

} // namespace korvani
