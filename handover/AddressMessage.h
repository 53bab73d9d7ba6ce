#pragma once
// The messages of a hand-over: {"url": "…"} asks to play an address, {} only
// to raise the window; either may carry the launch's activation token. The
// answer is {"ok": true} or {"ok": false, "error": "…"}.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace korvani {

// What lets a window take the focus from the launch that asks for it: the
// desktop's token for Wayland (XDG_ACTIVATION_TOKEN) and for X11
// (DESKTOP_STARTUP_ID), as the launch found them in its environment.
struct ActivationToken {
    QString wayland;
    QString x11;
    bool isEmpty() const { return wayland.isEmpty() && x11.isEmpty(); }
};

ActivationToken activationTokenFromEnvironment();

QJsonObject playMessage(const std::optional<QString>& address, const ActivationToken& token = {});
ActivationToken activationTokenOf(const QJsonObject& message);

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
