#pragma once
// The messages of a hand-over: {"url": "…"} asks to play an address, {} only
// to raise the window; the answer is {"ok": true} or {"ok": false, "error": "…"}.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvani {

QJsonObject playMessage(const std::optional<QString>& address);

// The address of a play message; nullopt for a message that only raises.
std::optional<QString> addressOf(const QJsonObject& message);

struct AddressRequest {
    QString address;
    QString error; // empty when the address may be opened
};

// What a web browser sends: an absolute http or https address, nothing else.
AddressRequest webAddressFromMessage(const QJsonObject& message);

QJsonObject successAnswer();
QJsonObject errorAnswer(const QString& error);

} // namespace korvani
