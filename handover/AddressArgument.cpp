/*
 * Strips the korvani: scheme from a command-line argument and percent-decodes the rest only when
 * its own scheme colon is encoded.
 */
#include "handover/AddressArgument.h"

#include <QUrl>

namespace korvani {

namespace {
const QString kLinkScheme = QStringLiteral("korvani:");
const QString kEncodedHttp = QStringLiteral("http%3A");
const QString kEncodedHttps = QStringLiteral("https%3A");
} // namespace

QString addressFromArgument(const QString& argument)
{
    if (!argument.startsWith(kLinkScheme, Qt::CaseInsensitive))
        return argument;
    const QString address = argument.mid(kLinkScheme.size());
    if (address.startsWith(kEncodedHttp, Qt::CaseInsensitive) || address.startsWith(kEncodedHttps, Qt::CaseInsensitive))
        return QUrl::fromPercentEncoding(address.toUtf8());
    return address;
}

} // namespace korvani
