#pragma once
// Milliseconds on a clock that only goes forward. The rules with time in them
// take one, so that their tests turn a fake one instead of waiting.

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

namespace korvani {

using MonotonicClock = std::function<qint64()>;

inline MonotonicClock steadyClock()
{
    return [] {
        static const QElapsedTimer started = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return started.elapsed();
    };
}

} // namespace korvani
