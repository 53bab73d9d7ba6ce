#pragma once

#include <QJsonObject>
#include <QString>

namespace korvani {

struct HandoverOutcome {
    enum class Result { Accepted, Refused, NoWindow, Failed };
    Result result = Result::NoWindow;
    QString error; // why, when Refused or Failed
};

// Sends one message to the running window and waits for its verdict. Waits a
// few seconds at most: for a window that holds the lock but does not listen
// yet, for the write and for the answer.
HandoverOutcome handOverToRunningWindow(const QJsonObject& message);

} // namespace korvani
