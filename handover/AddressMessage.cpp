#include "handover/AddressMessage.h"

#include "handover/WebAddress.h"

namespace korvani {

namespace {
const QString kUrlKey = QStringLiteral("url");
}

QJsonObject PlayMessage(const std::optional<QString>& address)
{
    QJsonObject message;
    if (address)
        message.insert(kUrlKey, *address);
    return message;
}

std::optional<QString> AddressOf(const QJsonObject& message)
{
    const QJsonValue url = message.value(kUrlKey);
    if (!url.isString())
        return std::nullopt;
    return url.toString();
}

AddressRequest WebAddressFromMessage(const QJsonObject& message)
{
    const QJsonValue url = message.value(kUrlKey);
    if (url.isUndefined())
        return {{}, QStringLiteral("message has no \"url\"")};
    if (!url.isString())
        return {{}, QStringLiteral("\"url\" is not a string")};
    if (!IsWebAddress(url.toString()))
        return {{}, QStringLiteral("not an http or https address")};
    return {url.toString(), {}};
}

QJsonObject SuccessAnswer()
{
    return {{QStringLiteral("ok"), true}};
}

QJsonObject ErrorAnswer(const QString& error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

} // namespace korvani
