/*
 * Builds and reads the JSON objects of a hand-over. A play message without an address simply lacks
 * the key; addressOf() accepts that, while webAddressFromMessage() turns it into an error.
 */
#include "handover/AddressMessage.h"

#include "text/WebAddress.h"

namespace korvani {

namespace {
const QString kUrlKey = QStringLiteral("url");
}

QJsonObject playMessage(const std::optional<QString>& address)
{
    QJsonObject message;
    if (address)
        message.insert(kUrlKey, *address);
    return message;
}

std::optional<QString> addressOf(const QJsonObject& message)
{
    const QJsonValue url = message.value(kUrlKey);
    // A missing key and a value of another type both read as no address.
    if (!url.isString())
        return std::nullopt;
    return url.toString();
}

AddressRequest webAddressFromMessage(const QJsonObject& message)
{
    const QJsonValue url = message.value(kUrlKey);
    // Tested before the type, because an undefined value is not a string either and would get the
    // other error text.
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
