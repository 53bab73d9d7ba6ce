/*
 * Turns play codes into player page addresses and back. playSourceFor() decides by the address's
 * ending whether the code is to be cut from the address with codeFromAddress() or taken from the
 * row.
 */
#include "episodes/PlayerAddress.h"

#include "common/Hosts.h"
#include "episodes/AddressRules.h"
#include "text/TextBetween.h"

namespace korvani {
namespace {

const QString kPlayerPageTemplate =
    QStringLiteral("http://") + kMainHost + QStringLiteral("/programs/view/popplayer.action?iid_code=替&playTimePos=0");
const QString kPlayCodePlaceholder = QStringLiteral("替");
const QString kViewCodeStart = QStringLiteral("/view/");
const QString kViewCodeEnd = QStringLiteral("/");

} // namespace

QString playerAddress(const QString& playCode)
{
    // The copy is needed because replace() edits in place and the template is constant; code "abc"
    // yields "iid_code=abc&playTimePos=0".
    return QString(kPlayerPageTemplate).replace(kPlayCodePlaceholder, playCode);
}

PlaySource playSourceFor(const QString& address)
{
    if (endsWithSlash(address))
        return PlaySource::FromAddress;
    if (endsWithHtml(address))
        return PlaySource::FromRow;
    return PlaySource::Nothing;
}

QString codeFromAddress(const QString& address)
{
    return TextBetween(address, kViewCodeStart, kViewCodeEnd);
}

} // namespace korvani
