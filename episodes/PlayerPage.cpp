/*
 * Builds the player page's address from a play code, chooses by an address's ending where that
 * code comes from, and cuts it out of the address.
 */
#include "episodes/PlayerPage.h"

#include "common/Constants.h"
#include "episodes/AddressRules.h"
#include "web/WebPas.h"

namespace korvani {

QString PlayerAddress(const QString& playCode)
{
    // Works on a copy, since replace() changes its string.
    return QString(kPlayerPageTemplate).replace(kPlayCodePlaceholder, playCode);
}

PlaySource PlaySourceFor(const QString& address)
{
    if (EndsWithSlash(address))
        return PlaySource::FromAddress;
    if (EndsWithHtml(address))
        return PlaySource::FromRow;
    return PlaySource::Nothing;
}

QString CodeFromAddress(const QString& address)
{
    return TextBetween(address, kViewCodeStart, kViewCodeEnd);
}

} // namespace korvani
