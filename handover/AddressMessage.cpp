#include "handover/AddressMessage.h"

#include "text/WebAddress.h"

namespace korvani {

namespace {
const QString kUrlKey = QStringLiteral("url");
const QString kWaylandTokenKey = QStringLiteral("xdgActivationToken");
const QString kX11TokenKey = QStringLiteral("desktopStartupId");
const char* const kWaylandTokenVariable = "XDG_ACTIVATION_TOKEN";
const char* const kX11TokenVariable = "DESKTOP_STARTUP_ID";
} // namespace

ActivationToken activationTokenFromEnvironment()
{
    return {qEnvironmentVariable(kWaylandTokenVariable), qEnvironmentVariable(kX11TokenVariable)};
}

QJsonObject playMessage(const std::optional<QString>& address, const ActivationToken& token)
{
    QJsonObject message;
    if (address)
        message.insert(kUrlKey, *address);
    if (!token.wayland.isEmpty())
        message.insert(kWaylandTokenKey, token.wayland);
    if (!token.x11.isEmpty())
        message.insert(kX11TokenKey, token.x11);
    return message;
}

ActivationToken activationTokenOf(const QJsonObject& message)
{
    return {message.value(kWaylandTokenKey).toString(), message.value(kX11TokenKey).toString()};
}

std::optional<QString> addressOf(const QJsonObject& message)
{
    const QJsonValue url = message.value(kUrlKey);
    if (!url.isString())
        return std::nullopt;
    return url.toString();
}

AddressRequest webAddressFromMessage(const QJsonObject& message)
{
    const QJsonValue url = message.value(kUrlKey);
    if (url.isUndefined())
        return {{}, QStringLiteral("message has no \"url\"")};
    if (!url.isString())
        return {{}, QStringLiteral("\"url\" is not a string")};
    if (!isWebAddress(url.toString()))
        return {{}, QStringLiteral("not an http or https address")};
    return {url.toString(), {}};
}

QJsonObject successAnswer()
{
    return {{QStringLiteral("ok"), true}};
}

QJsonObject errorAnswer(const QString& error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

} // namespace korvani
