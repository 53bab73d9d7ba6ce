#pragma once

#include <QJsonObject>
#include <QString>

namespace korvani {

struct HandoverOutcome {
    enum class Result { Delivered, NoWindow, Failed };
    Result result = Result::NoWindow;
    QString error; // when Failed
};

// Sends one message to the running window. Waits a few seconds at most: for
// a window that holds the lock but does not listen yet, and for the write.
HandoverOutcome handOverToRunningWindow(const QJsonObject& message);

} // namespace korvani
